// The handlers of one device.
#include "dual.h"
#include "framework/framework.h"
#include "spinor.h"

namespace {

constexpr uint32_t kOtpStart = 4 * kNorBank;  // buffer address of the OTP region
constexpr int kOtpBytes = 512;
constexpr int64_t kAreaLength = kOtpStart + kOtpBytes;

int64_t Length(const NorDevice& d) {
    return AreaLength[d.area];
}

// Program's loops end only on this length (the array in 2-MiB steps, then the OTP region), and
// the other loops take the OTP region's end from it: another length is refused before anything
// reaches the chip.
bool LengthTaken(const NorDevice& d) {
    if (Length(d) == kAreaLength) return true;
    SendText("Area length is not 0x4000200");
    FailExit(static_cast<int32_t>(Length(d)), 0, 0);
    return false;
}

// The device in use, then the set-up (it drives all eight pins high, both chip selects too).
void PowerOn(const NorDevice& d) {
    NorUseDevice(d.device);
    TargetPowerOn();
}

// Inside the secured OTP region: the pass over buffer addresses 0x4000000 up to the length.
void OtpPass(const NorDevice& d, NorPass pass) {
    const int total = static_cast<int>(Length(d));
    SetBufAddr(kOtpStart, d.area);
    NorFrame({0xB1});
    NorArrayReadBegin(0, 3);
    NorArrayPass(pass, {.start = kOtpStart,
                        .end = static_cast<uint32_t>(Length(d)),
                        .progressTotal = total,
                        .chunk = kOtpBytes});
    NorArrayReadEnd();
    NorFrame({0xC1});
}

uint8_t Masked(int byte, int word, bool clear) {
    const auto mask = static_cast<uint8_t>(ParamWords[word]);
    return static_cast<uint8_t>(clear ? ConfigBlock[byte] & ~mask : ConfigBlock[byte] & mask);
}

}  // namespace

void TargetPowerOn() {
    NorPowerOn({.closingUs = 200000, .allPinsHigh = true});
}

void ReadIdOf(const NorDevice& d) {
    PowerOn(d);  // InitDone is never set
    NorReadId16(d.idLine);
}

void ProgramOf(const NorDevice& d) {
    if (!LengthTaken(d)) return;
    const int total = static_cast<int>(Length(d));
    PowerOn(d);
    SendText(d.program);
    SetBufAddr(0, d.area);
    NorWriteEnable();
    NorFrame({0xB7});
    NorProgramPages({.opcode = 0x02,
                     .addressBytes = 4,
                     .start = 0,
                     .end = kOtpStart,
                     .progressTotal = total,
                     .chunk = 2 * kNorChunk,
                     .skipBlank = true});
    NorFrame({0xE9});
    SetBufAddr(kOtpStart, d.area);
    NorProgramPages({.opcode = 0x02,
                     .addressBytes = 3,
                     .start = kOtpStart,
                     .end = static_cast<uint32_t>(Length(d)),
                     .progressTotal = total,
                     .chunk = kOtpBytes,
                     .skipBlank = true,
                     .prefix = 0xB1});
    NorFrame({0xC1});
    TargetPowerOff();
}

void VerifyOf(const NorDevice& d) {
    if (!LengthTaken(d)) return;
    PowerOn(d);
    SendText(d.verify);
    NorBankWalk(NorPass::kVerify, d.area, static_cast<int>(Length(d)));
    OtpPass(d, NorPass::kVerify);
    NorCheckStatusAndSecurity();
    TargetPowerOff();
}

void BlankCheckOf(const NorDevice& d) {
    if (!LengthTaken(d)) return;
    PowerOn(d);
    SendText(d.blankCheck);
    NorBankWalk(NorPass::kBlankCheck, d.area, static_cast<int>(Length(d)));
    OtpPass(d, NorPass::kBlankCheck);
    TargetPowerOff();
}

void ReadOf(const NorDevice& d) {
    if (!LengthTaken(d)) return;
    PowerOn(d);
    SendText(d.read);
    NorBankWalk(NorPass::kRead, d.area, static_cast<int>(Length(d)));
    OtpPass(d, NorPass::kRead);
    NorReadStatusAndSecurity();
    SendUserBlock();
    TargetPowerOff();
}

void EraseOf(const NorDevice& d) {
    PowerOn(d);
    SendText(d.erase);
    NorChipErase(20, 10000, 19999);
    TargetPowerOff();
}

void ProtectOf(const NorDevice& d) {
    PowerOn(d);
    NorStatusWrite({Masked(0, 0, false), Masked(2, 2, false)});
    NorSecurityProtect();
}

void UnprotectOf(const NorDevice& d) {
    PowerOn(d);
    NorStatusWrite({Masked(0, 0, true), Masked(2, 2, true)});
    NorSecurityUnprotect();
}
