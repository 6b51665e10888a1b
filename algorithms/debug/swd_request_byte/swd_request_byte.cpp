#include "swd_request_byte.h"

#include "framework/engines/swd.h"
#include "framework/framework.h"

void SwdSendRequestByte(uint8_t request, void (*cell)(int bit)) {
    GBankAddr.Write8(engine::swd::SWDIO_DRIVE, 1);
    for (int i = 7; i >= 0; --i) cell((request >> i) & 1);
}
