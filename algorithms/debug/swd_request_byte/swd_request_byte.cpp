#include "swd_request_byte.h"

void SwdSendRequestByte(uint8_t request, void (*cell)(int bit)) {
    SwdDriveLine(1);
    for (int i = 7; i >= 0; --i) cell((request >> i) & 1);
}

uint32_t SwdRequestAck(uint8_t request, void (*outCell)(int bit), int (*inCell)()) {
    SwdSendRequestByte(request, outCell);
    SwdDriveLine(0);
    inCell();  // turnaround
    uint32_t ack = 0;
    for (int i = 0; i < 3; ++i) ack |= static_cast<uint32_t>(inCell()) << i;
    return ack;
}
