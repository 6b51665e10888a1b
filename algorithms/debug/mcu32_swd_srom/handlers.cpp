// The handlers: every one powers up (with the acquire) first; all but Read_Protect power off.
#include "framework/driver.h"
#include "framework/framework.h"
#include "iap_power.h"
#include "srom_program.h"

void TargetPowerOff() {
    IapPowerOff();
}

namespace {

// The length of area 0, from offset 0; FatalExit before any traffic when the DataBuffer
// cannot hold it.
int RangeLength() {
    if (AreaLength[0] <= 0 || AreaLength[0] > regs::DATABUF_SIZE) FatalExit("Range exceeds buffer");
    return static_cast<int>(AreaLength[0]);
}

// The whole rows of the range (a partial row is not read, compared or blank-checked).
int WholeRows(int length) {
    return length / static_cast<int>(kRowBytes);
}

// 128 bytes of the buffer as 32 little-endian words; bytes past the range are erased flash (0).
uint32_t BufferWord(uint32_t o, int length) {
    uint32_t w = 0;
    for (uint32_t k = 0; k < 4; ++k)
        if (o + k < static_cast<uint32_t>(length)) w |= static_cast<uint32_t>(GetByte()) << (8 * k);
    return w;
}

void ReadId() {
    TargetPowerOn();
    const uint32_t v = SromCall(0xD3B6, 0x80000000);
    SwdMemRead(kSysreq);
    const int32_t m = static_cast<int32_t>((v >> 8) & 0xFF);
    if (!SromLinkFailed && m != IdMaker) {
        LcdHex(94, static_cast<uint8_t>(m));
        LcdHex(98, static_cast<uint8_t>(v));
        Fail(18, static_cast<int16_t>(m), static_cast<int16_t>(v & 0xFF));
    }
    TargetPowerOff();
}

// Every row, the partial last one padded with 0 so that Program writes all it was given:
// the latch loaded, then the row programmed from it.
void Program() {
    const int length = RangeLength();
    SetBufAddr(0, 0);
    GetBufWhole(length);
    TargetPowerOn();
    const int rows = static_cast<int>((length + kRowBytes - 1) / kRowBytes);
    for (int r = 0; r < rows && !SromLinkFailed; ++r) {
        SwdMemWrite(kParamBlock, 0xD7B6);
        SwdMemWrite(kLatchCount, kRowBytes - 1);
        for (uint32_t k = 0; k < kRowBytes; k += 4)
            SwdMemWrite(kLatchData + k,
                        BufferWord(static_cast<uint32_t>(r) * kRowBytes + k, length));
        SromCall(kParamBlock, 0x80000004);
        SwdMemWrite(kParamBlock, (static_cast<uint32_t>(r) << 16) + 0xD9B6);
        SromCall(kParamBlock, 0x80000006);
        DelayMs(1);
        Progress(r * static_cast<int>(kRowBytes) + static_cast<int>(kRowBytes), length);
    }
    TargetPowerOff();
}

void Read() {
    const int length = RangeLength();
    TargetPowerOn();
    SetBufAddr(0, 0);
    for (int r = 0; r < WholeRows(length); ++r) {
        for (uint32_t k = 0; k < kRowBytes; k += 4)
            PutWord(SwdMemRead(static_cast<uint32_t>(r) * kRowBytes + k));
        Progress(r * static_cast<int>(kRowBytes) + static_cast<int>(kRowBytes), length);
    }
    PutBuf(length);
    TargetPowerOff();
}

// expected(address) against the chip, row by row; the first difference fails with
// (address, a, b) as fail gives them.
template <typename Expected, typename Failure>
void CompareRows(int length, Expected expected, Failure fail) {
    for (int r = 0; r < WholeRows(length) && !SromLinkFailed; ++r) {
        for (uint32_t k = 0; k < kRowBytes; k += 4) {
            const uint32_t addr = static_cast<uint32_t>(r) * kRowBytes + k;
            const uint32_t want = expected(addr);
            const uint32_t read = SwdMemRead(addr);
            if (SromLinkFailed) return;
            if (read != want) {
                fail(addr, want, read);
                return;
            }
        }
        Progress(r * static_cast<int>(kRowBytes) + static_cast<int>(kRowBytes), length);
    }
}

void Verify() {
    const int length = RangeLength();
    SetBufAddr(0, 0);
    GetBufWhole(length);
    TargetPowerOn();
    CompareRows(
        length, [length](uint32_t addr) { return BufferWord(addr, length); },
        [](uint32_t addr, uint32_t want, uint32_t read) {
            Fail(static_cast<int32_t>(addr), static_cast<int16_t>(want),
                 static_cast<int16_t>(read));
        });
    TargetPowerOff();
}

void BlankCheck() {
    const int length = RangeLength();
    TargetPowerOn();
    CompareRows(
        length, [](uint32_t) { return 0u; },
        [](uint32_t addr, uint32_t, uint32_t read) {
            Fail(static_cast<int32_t>(addr), 0, static_cast<int16_t>(read));
        });
    TargetPowerOff();
}

// A protected chip is opened first (write protection with mode 1, which erases it), acquired
// again, then erased.
void Erase() {
    TargetPowerOn();
    SromCall(0xD3B6, 0x80000000);
    const uint32_t sysreq = SwdMemRead(kSysreq);
    if (!SromLinkFailed && ((sysreq >> 12) & 0xFF) == 2) {
        SromCall(0x1E0B6, 0x8000000D);
        SwdAcquire();
    }
    SromEraseAll();
    TargetPowerOff();
}

void Protect() {
    uint8_t rows[32];
    for (int i = 0; i < 32; ++i) rows[i] = ConfigBlock[i];
    const uint32_t mode = ConfigBlock[32];
    TargetPowerOn();
    SwdMemWrite(kParamBlock, 0xD7B6);
    SwdMemWrite(kLatchCount, 31);
    for (uint32_t k = 0; k < 32; k += 4)
        SwdMemWrite(kLatchData + k, rows[k] | rows[k + 1] << 8 | rows[k + 2] << 16 |
                                        static_cast<uint32_t>(rows[k + 3]) << 24);
    SromCall(kParamBlock, 0x80000004);
    SromCall((mode << 16) + 0xE0B6, 0x8000000D);
    TargetPowerOff();
}

// Leaves the target powered (the control program switches the supplies off after the job).
void Read_Protect() {
    TargetPowerOn();
    for (uint32_t k = 0; k < 32; k += 4) {
        const uint32_t w = SwdMemRead(kProtectionRows + k);
        for (uint32_t b = 0; b < 4; ++b) ConfigBlock[k + b] = static_cast<uint8_t>(w >> (8 * b));
    }
    uint32_t n = (SwdMemRead(kModeWord) >> 24) & 0xF;
    if (n <= 1) n ^= 1;  // the chip's 0 and 1 are the other way round in the ConfigBlock
    ConfigBlock[32] = static_cast<uint8_t>(n);
    SendUserBlock();
}

}  // namespace

OpEntry OpTable[] = {
    {"AUTO", nullptr}, {"Read_Id", ReadId},  {"Program", Program},
    {"Read", Read},    {"Verify", Verify},   {"BlankCheck", BlankCheck},
    {"Erase", Erase},  {"Protect", Protect}, {"Read_Protect", Read_Protect},
    {"$", nullptr},
};
