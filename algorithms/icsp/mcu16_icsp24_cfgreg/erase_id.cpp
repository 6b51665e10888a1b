// Erase (the bulk erase) and ReadId (the device ID word at 0xFF0000).
#include "cfgreg.h"
#include "framework/framework.h"
#include "icsp16_wire.h"
#include "icsp24_stream.h"
#include "icsp24_words.h"
#include "target_power_off.h"

using namespace icsp24;

namespace {
constexpr int kEraseWaitMs = 350;
}  // namespace

void Erase() {
    IcspOpen();
    ResetR();
    IcspSix(MovLit(kNvmBulk, 10));
    IcspSix(kMovW10Nvmcon);
    IcspSix(kBsetWr);
    for (int i = 0; i < 4; ++i) IcspSix(kNop);
    DelayMs(kEraseWaitMs);
    PollC("Erase Error.");
    TargetPowerOff();
}

void ReadId() {
    IcspOpen();
    ResetR();
    const uint16_t id = ReadDeviceIdWord(kMovW0Tblpag32);
    if (Variant.lcdId) {
        LcdWrite(84, "DEVICE   ID:", 12);
        LcdHex(96, static_cast<uint8_t>(id >> 8));
        LcdHex(98, static_cast<uint8_t>(id));
    }
    TargetPowerOff();
    CheckDeviceId(id);
}
