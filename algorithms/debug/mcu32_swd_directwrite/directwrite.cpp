// The direct-write flash controller at 0x40020000: one key write arms the flash for plain word
// writes (10 µs each), and a key write before each of the 32 sector erases.
#include "framework/driver.h"
#include "framework/framework.h"
#include "iap_power.h"
#include "masked_flash.h"

namespace {

constexpr uint32_t kKey = 0x40020000, kStatus = 0x40020004, kSector = 0x40020008;
constexpr uint32_t kStart = 0x40020014, kSectorAddress = 0x40020030;
constexpr uint32_t kKeyValue = 0xAAAAAAAA, kStartErase = 0xA5A55A5A;
constexpr int kSectors = 32, kPollLimit = 1000;

void DirectConnectHalt() {
    if (!SwdDebugPowerUp()) return;
    if (!SwdHaltCore()) return;
    SwdMemWrite32(kDemcr, 0x01000511);
    SwdMemWrite32(kAircr, 0x05FA0004);
    SwdMemWrite32(0xE0042004, 0x100);
}

void Arm() {
    SwdMemWrite32(kKey, kKeyValue);
}

void WriteWord(uint32_t addr, uint32_t word) {
    SwdMemWrite(addr, word);
    DelayUs(10);
}

void Program() {
    ProgramArea(ProgramRange(), {.open = Arm, .writeWord = WriteWord});
}

// Passes of two status reads and 10 ms until bits 1..0 clear: FailExit(0, status, 0) at the
// 1000th.
void WaitSectorErased() {
    uint32_t status = 0;
    for (int pass = 1; pass <= kPollLimit; ++pass) {
        SwdMemRead32(kStatus);
        status = SwdMemRead32(kStatus);
        if (!(status & 3) || SwdLinkFailed) return;
        DelayMs(10);
    }
    FailExit(0, static_cast<int16_t>(status), 0);
}

// All 32 sectors, whatever the range.
void Erase() {
    SetBufAddr(AreaStart[0], 0);
    MaskTargetInterrupts();
    PowerOnConnect();
    for (uint32_t s = 0; s < kSectors; ++s) {
        Arm();
        SwdMemWrite32(kSector, s);
        SwdMemWrite32(kSectorAddress, (s << 25) & 0x3E000000);
        SwdMemWrite32(kStart, kStartErase);
        WaitSectorErased();
    }
    UnmaskTargetInterrupts();
    TargetPowerOff();
}

}  // namespace

const MaskedFlashVariant FlashVariant{.fpgaByte4 = 1,
                                      .resetLineAtStart = 0,
                                      .vpp = false,
                                      .settleMs = 500,
                                      .releaseAfterSettle = true,
                                      .maskBlankCheck = true};

const SwdEngineConfig SwdConfig{
    .powerOn = MaskedPowerOn, .powerOff = IapPowerOff, .connectHalt = DirectConnectHalt};

OpEntry OpTable[] = {
    {"AUTO", nullptr},  {"ReadId", ReadId}, {"Program", Program},       {"Read", Read},
    {"Verify", Verify}, {"Erase", Erase},   {"BlankCheck", BlankCheck}, {"$", nullptr},
};
