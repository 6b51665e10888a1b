// The data handlers: one walk over the areas in blocks of ParamWords word 1 bytes (program
// flash from 0x8000, then the data EEPROM from 0x4000 unless word 0 is 1), with block reads,
// fast block programming and block erase, and the status poll after each write.
#include <cstdint>

#include "framework/engines/swim.h"
#include "framework/framework.h"
#include "swim.h"

namespace {

// Polls of FLASH_IAPSR after a block write or erase: the one past the last fails.
constexpr int kStatusPolls = 40000;
constexpr int64_t kFlashMax = regs::DATABUF_SIZE;  // the buffer holds one whole area
constexpr int64_t kEepromMax = 0x800;              // below the option bytes at 0x4800

enum class Use { kRead, kVerify, kBlank };

struct SwimArea {
    uint32_t base;
    int area;
    int64_t length;
    int64_t doneBefore;  // progress of the areas before it
};

int BlockBytes() {
    return ParamWords[1];
}

bool HasEeprom() {
    return ParamWords[0] != 1;
}

int Total() {
    return static_cast<int>(AreaLength[0] + AreaLength[1]);
}

// The parameter block's block size and area lengths, refused before the target is touched
// when the walk could not end on them.
void CheckLayout() {
    const int block = BlockBytes();
    if (block < 1 || block > 255) FatalExit("Block size out of range");
    const auto fits = [block](int64_t length, int64_t max) {
        return length >= 0 && length <= max && length % block == 0;
    };
    if (!fits(AreaLength[0], kFlashMax) || (HasEeprom() && !fits(AreaLength[1], kEepromMax)))
        FatalExit("Area length not whole blocks");
}

SwimArea Area(int area) {
    return area == 0 ? SwimArea{kFlashStart, 0, AreaLength[0], 0}
                     : SwimArea{kEepromStart, 1, AreaLength[1], AreaLength[0]};
}

template <typename Block>
void Walk(const SwimArea& a, Block block) {
    const int step = BlockBytes();
    for (int64_t done = 0; done != a.length; done += step) {
        block(a.base + static_cast<uint32_t>(done), done);
        if (SwimFailed) return;
        Progress(static_cast<int>(a.doneBefore + done + step), Total());
    }
}

// Ends the job with (a, b, c), or marks the connection lost when FailExit returns.
void FailHere(const char* text, int32_t a, int b, int c) {
    if (text) SendText(text);
    FailExit(a, static_cast<int16_t>(b), static_cast<int16_t>(c));
    SwimFailed = 1;
}

void ReadBlock(uint32_t address, int64_t offset, Use use) {
    const int n = BlockBytes();
    SwimCommand(kRotf);
    SwimByte(n);
    SwimAddress(address);
    for (int i = 0; i < n && !SwimFailed; ++i) {
        uint8_t status = 0;
        if (!SwimWaitFrame(3, status)) {
            if (SwimFailed) return;
            const int64_t at = use == Use::kRead ? offset + i : address + i;
            return FailHere("Read ACK Error", static_cast<int32_t>(at), 0, status);
        }
        DelayUs(use == Use::kBlank ? 12 : 10);
        const uint8_t b = GBankAddr.Read8(swim_engine::kRxByte);
        if (use == Use::kRead) PutByte(b);
        if (use == Use::kVerify) {
            const uint8_t want = GetByte();
            if (b != want)
                return FailHere("Verify Error", static_cast<int32_t>(offset + i), b, want);
        }
        if (use == Use::kBlank && b != 0)
            return FailHere("Blank Error", static_cast<int32_t>(offset + i), b, 0);
        SwimSendBit(1);
    }
    DelayUs(5);
    if (use == Use::kRead && !SwimFailed) PutBuf(n);
}

// After a block write or erase: until the end of programming (EOP), failing at once when the
// chip refused a protected block (WR_PG_DIS), and past the last poll.
void StatusPoll(int32_t a, bool withStatus) {
    for (int i = 0; i <= kStatusPolls; ++i) {
        DelayUs(1);
        const uint8_t status = SwimReadByte(kFlashIapsr);
        if (SwimFailed) return;
        if (status & kIapsrWrPgDis) return FailHere(nullptr, a, 0, withStatus ? status : 0);
        if (status & kIapsrEop) return;
        if (i == kStatusPolls) return FailHere(nullptr, a, 0, withStatus ? status : 0);
    }
}

void ProgramBlock(uint32_t address, int64_t offset) {
    const int n = BlockBytes();
    SwimWriteByte(kFlashCr2, 0x10);  // fast block programming
    SwimWriteByte(kFlashNcr2, 0xEF);
    SwimCommand(kWotf);
    SwimByte(n);
    SwimAddress(address);
    for (int i = 0; i < n; ++i) SwimByte(GetByte());
    DelayMs(4);
    StatusPoll(static_cast<int32_t>(offset), true);
}

void EraseBlock(uint32_t address, int64_t) {
    SwimWriteByte(kFlashCr2, 0x20);  // block erase
    SwimWriteByte(kFlashNcr2, 0xDF);
    SwimCommand(kWotf);
    SwimByte(4);
    SwimAddress(address);
    for (int i = 0; i < 4; ++i) SwimByte(0x00);
    DelayMs(4);
    StatusPoll(0, false);
}

void Connect() {
    SwimActivate();
    SwimInit();
}

void Stall() {
    SwimWriteByte(kDmCsr2, 0x08);
}

void UnlockProgram() {
    SwimWriteByte(kFlashPukr, 0x56);
    SwimWriteByte(kFlashPukr, 0xAE);
}

void UnlockData() {
    SwimWriteByte(kFlashDukr, 0xAE);
    SwimWriteByte(kFlashDukr, 0x56);
}

void FetchArea(const SwimArea& a) {
    SetBufAddr(0, a.area);
    GetBuf(static_cast<int>(a.length));
}

// Read, Verify and BlankCheck: the areas by block reads.
void ReadAreas(Use use) {
    for (int area = 0; area < (HasEeprom() ? 2 : 1) && !SwimFailed; ++area) {
        const SwimArea a = Area(area);
        if (area == 0) {
            SetBufAddr(0, 0);
            Connect();
            if (use == Use::kVerify) GetBuf(static_cast<int>(a.length));
            Stall();
        } else if (use == Use::kVerify) {
            FetchArea(a);
        } else {
            SetBufAddr(0, 1);
        }
        Walk(a, [use](uint32_t address, int64_t offset) { ReadBlock(address, offset, use); });
    }
}

}  // namespace

void Read() {
    CheckLayout();
    MaskTargetInterrupts();
    ReadAreas(Use::kRead);
    if (SwimFailed) return TargetPowerOff();
    ReadOptionBytes();
    SendUserBlock();
    TargetPowerOff();
    UnmaskTargetInterrupts();
}

void Verify() {
    CheckLayout();
    MaskTargetInterrupts();
    ReadAreas(Use::kVerify);
    TargetPowerOff();
    UnmaskTargetInterrupts();
}

void BlankCheck() {
    CheckLayout();
    MaskTargetInterrupts();
    ReadAreas(Use::kBlank);
    TargetPowerOff();
    UnmaskTargetInterrupts();
}

void Program() {
    CheckLayout();
    MaskTargetInterrupts();
    const SwimArea flash = Area(0);
    SetBufAddr(0, 0);
    Connect();
    GetBuf(static_cast<int>(flash.length));
    Stall();
    UnlockProgram();
    Walk(flash, ProgramBlock);
    if (HasEeprom() && !SwimFailed) {
        const SwimArea eeprom = Area(1);
        FetchArea(eeprom);
        UnlockData();
        Walk(eeprom, ProgramBlock);
    }
    TargetPowerOff();
    UnmaskTargetInterrupts();
}

void Erase() {
    CheckLayout();
    MaskTargetInterrupts();
    DefaultOptionBytes();
    SetBufAddr(0, 0);
    Connect();
    Stall();
    UnlockProgram();
    Walk(Area(0), EraseBlock);
    if (HasEeprom() && !SwimFailed) {
        SetBufAddr(0, 1);
        UnlockData();
        Walk(Area(1), EraseBlock);
    }
    TargetPowerOff();
    UnmaskTargetInterrupts();
}
