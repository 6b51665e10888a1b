// ReadId (the device ID word at 0xFF0000) and Security (one word write of configuration word 1).
#include "cfgword.h"
#include "framework/framework.h"
#include "icsp16_wire.h"
#include "icsp24_stream.h"
#include "icsp24_words.h"
#include "target_power_off.h"

using namespace icsp24;

namespace {

constexpr uint32_t kTblwthbW8ToW7 = 0xBBCB88;    // TBLWTH.B W8, [W7]
constexpr uint32_t kTblwtlW6ToW7Dec = 0xBB1386;  // TBLWTL W6, [W7--]
// Flash only clears bits: the word keeps every bit but the two that protect the code.
constexpr uint32_t kProtectMask = 0x5F;

uint32_t SecurityLowWord() {
    return (ConfigBlock[Variant.securityByte] & kProtectMask) << 8 | 0xFF;
}

}  // namespace

void ReadId() {
    IcspOpen();
    ResetR2();
    const uint16_t id = ReadDeviceIdWord(Variant.movW0Tblpag);
    IcspSix(kNop);
    TargetPowerOff();
    CheckDeviceId(id);
}

void Security() {
    RequireListedSize();
    IcspOpen();
    const uint32_t address = static_cast<uint32_t>(CodeEnd - 3) / 2;
    ResetR2();
    IcspSix(MovLit(address, 7));
    IcspSix(MovLit(kNvmWord, 10));
    IcspSix(kMovW10Nvmcon);
    IcspSix(MovLit(address >> 16, 0));
    IcspSix(Variant.movW0Tblpag);
    IcspSix(MovLit(SecurityLowWord(), 6));
    if (Variant.securityUpperByte) {
        IcspSix(MovLit(0xFF, 8));
        IcspSix(kNop);
        IcspSix(kTblwthbW8ToW7);
        IcspSix(kNop);
        IcspSix(kNop);
    } else {
        IcspSix(kNop);
    }
    IcspSix(kTblwtlW6ToW7Dec);
    IcspSix(kNop);
    IcspSix(kNop);
    IcspSix(kBsetWr);
    IcspSix(kNop);
    IcspSix(kNop);
    PollC2(Variant.pollFailRead, "Security Error.");
    IcspSix(kGoto200);
    IcspSix(kNop);
    TargetPowerOff();
}
