// The keyed-command flash controller at 0x4000F800: every command carries 0xA5A5 in its upper
// half; word programming, chip erase, the information page's erase at 0x200200 and the two
// security bytes there. Its power-on releases the reset first and switches VPP on.
#include "framework/driver.h"
#include "framework/framework.h"
#include "iap_power.h"
#include "masked_flash.h"

namespace {

constexpr uint32_t kCommand = 0x4000F800, kAddress = 0x4000F80C, kData = 0x4000F810;
constexpr uint32_t kProgramWord = 0xA5A50101, kChipEraseStart = 0xA5A50105;
constexpr uint32_t kChipEraseGo = 0xA5A50005, kInfoErase = 0xA5A50103;
constexpr uint32_t kInfoPage = 0x200200;
constexpr uint32_t kClockControl = 0x4000580C;
constexpr int kPollLimit = 1000;

void KeyedConnectHalt() {
    if (!SwdDebugPowerUp()) return;
    if (!SwdHaltCore()) return;
    SwdMemWrite32(kAircr, 0x05FA0004);
    SlowIndependentWatchdog();
    SwdMemWrite32(kClockControl, 1);
    SwdMemWrite32(0x40005804, 0xB);
    SwdMemWrite32(0x40004008, 0);
}

// Reads of the command register until its busy bit clears: FailExit(0, 0, 0) at the 1000th.
void CommandPoll() {
    PollRegister({.reg = kCommand, .mask = 1, .reads = kPollLimit}, {});
}

// The same with two reads per pass, the second one tested.
void CommandPollTwice(uint32_t rewrite) {
    for (int pass = 1; pass <= kPollLimit; ++pass) {
        if (rewrite) SwdMemWrite32(kCommand, rewrite);
        SwdMemRead32(kCommand);
        if (!(SwdMemRead32(kCommand) & 1) || SwdLinkFailed) return;
    }
    FailExit(0, 0, 0);
}

void Command(uint32_t addr, uint32_t data, uint32_t command) {
    SwdMemWrite32(kAddress, addr);
    SwdMemWrite32(kData, data);
    SwdMemWrite32(kCommand, command);
}

void NoOpen() {}

// An erased word is left as it is.
void ProgramWord(uint32_t addr, uint32_t word) {
    if (word == kErasedWord) return;
    Command(addr, word, kProgramWord);
    CommandPoll();
}

void Program() {
    ProgramArea(ProgramRange(), {.open = NoOpen, .writeWord = ProgramWord});
}

void Erase() {
    MaskTargetInterrupts();
    PowerOnConnect();
    SwdMemWrite32(kAddress, 0);
    SwdMemWrite32(kData, kErasedWord);
    SwdMemWrite32(kClockControl, 1);
    SwdMemWrite32(kCommand, kChipEraseStart);
    CommandPollTwice(kChipEraseGo);
    Command(kInfoPage, kErasedWord, kInfoErase);
    CommandPollTwice(0);
    UnmaskTargetInterrupts();
    TargetPowerOff();
}

// The two security bytes of the information page. The handler leaves the target powered and
// the interrupt masked; the control program resets both after the job.
void Security() {
    MaskTargetInterrupts();
    PowerOnConnect();
    Command(kInfoPage + 0x18, 0x46, kProgramWord);
    CommandPoll();
    Command(kInfoPage + 0x1C, 0xAB, kProgramWord);
    CommandPoll();
}

}  // namespace

const MaskedFlashVariant FlashVariant{.fpgaByte4 = 0,
                                      .resetLineAtStart = 1,
                                      .vpp = true,
                                      .settleMs = 100,
                                      .releaseAfterSettle = false,
                                      .maskBlankCheck = false};

const SwdEngineConfig SwdConfig{
    .powerOn = MaskedPowerOn, .powerOff = IapPowerOff, .connectHalt = KeyedConnectHalt};

OpEntry OpTable[] = {
    {"AUTO", nullptr},  {"ReadId", ReadId}, {"Program", Program},       {"Read", Read},
    {"Verify", Verify}, {"Erase", Erase},   {"BlankCheck", BlankCheck}, {"Security", Security},
    {"$", nullptr},
};
