// The array handlers: area 0 holds the array as consecutive 264-byte pages from chip address 0,
// its length the bytes to handle. The data moves in 4096-byte pieces, the last one cut at the
// length, so nothing past the area is programmed, compared or handed back.
#include <algorithm>

#include "framework/framework.h"
#include "program.h"

namespace {

constexpr int kBlocks = 256;  // 8-page blocks of the 2048-page chip
constexpr int kBlockPages = 8;
constexpr uint32_t kBlockStep = 0x1000;  // a block's address: pages sit at address bit 9 up

int64_t Length() {
    return AreaLength[0];
}

int PieceAt(int64_t count) {
    return static_cast<int>(std::min<int64_t>(kPieceBytes, Length() - count));
}

void ProtectionOn() {
    Frame({0x3D, 0x2A, 0x7F, 0xA9});
    FlashWaitReady();
}

void ArrayReadBegin() {
    ChipSelectLow(kChipSelectPin);
    for (uint8_t b : {0x03, 0x00, 0x00, 0x00}) SpiSendByte(b);
}

// Buffer 1 from its byte 0.
void BufferWriteBegin() {
    ChipSelectLow(kChipSelectPin);
    for (uint8_t b : {0x84, 0x00, 0x00, 0x00}) SpiSendByte(b);
}

// Buffer 1 into the page, which sits at address bit 9 up.
void ProgramPage(int page) {
    ChipSelectHigh(kChipSelectPin);
    Frame({0x88, static_cast<uint8_t>(page / 128), static_cast<uint8_t>(page * 2 % 256), 0x00});
    FlashWaitReady();
}

// Compares the array with expected() from byte 0; fetch: each piece comes with GetBuf first.
// The first difference fails with its index; false when FailExit returned (the AUTO blank-check
// retry).
template <typename Expected>
bool CompareArray(bool fetch, Expected expected) {
    ArrayReadBegin();
    for (int64_t count = 0; count < Length(); count += kPieceBytes) {
        const int piece = PieceAt(count);
        if (fetch) GetBuf(piece);
        for (int i = 0; i < piece; ++i) {
            const uint8_t got = static_cast<uint8_t>(SpiXferByte(0xFF));
            const uint8_t want = expected();
            if (got != want) {
                FailExit(static_cast<int32_t>(count + i), got, want);
                ChipSelectHigh(kChipSelectPin);
                return false;
            }
        }
        Progress(static_cast<int>(count + piece), static_cast<int>(Length()));
    }
    ChipSelectHigh(kChipSelectPin);
    return true;
}

// The register read by command: its first byte's high nibble into first, and bit k of sectors
// set when sector k+1's byte is 0xFF.
void ReadSectorRegister(uint8_t command, uint8_t& first, uint8_t& sectors) {
    ChipSelectLow(kChipSelectPin);
    for (uint8_t b : {command, uint8_t{0x00}, uint8_t{0x00}, uint8_t{0x00}}) SpiSendByte(b);
    first = static_cast<uint8_t>(SpiXferByte(0xFF) & 0xF0);
    sectors = 0;
    for (int k = 0; k < 7; ++k) {
        if (SpiXferByte(0xFF) == 0xFF) sectors |= static_cast<uint8_t>(1 << k);
    }
    ChipSelectHigh(kChipSelectPin);
}

}  // namespace

void Program() {
    // A part page would stay in the chip's buffer, never programmed.
    if (Length() % kPageBytes != 0) FatalExit("Area length not whole pages");
    TargetPowerOn();
    SetBufAddr(0, 0);
    ProtectionOn();
    BufferWriteBegin();
    int page = 0, inPage = 0;
    for (int64_t count = 0; count < Length(); count += kPieceBytes) {
        const int piece = PieceAt(count);
        GetBuf(piece);
        for (int i = 0; i < piece; ++i) {
            SpiSendByte(GetByte());
            if (++inPage < kPageBytes) continue;
            ProgramPage(page++);
            inPage = 0;
            BufferWriteBegin();
        }
        Progress(static_cast<int>(count + piece), static_cast<int>(Length()));
    }
    ChipSelectHigh(kChipSelectPin);
    TargetPowerOff();
}

void Read() {
    TargetPowerOn();
    SetBufAddr(0, 0);
    ArrayReadBegin();
    for (int64_t count = 0; count < Length(); count += kPieceBytes) {
        const int piece = PieceAt(count);
        for (int i = 0; i < piece; ++i) PutByte(static_cast<uint8_t>(SpiXferByte(0xFF)));
        PutBuf(piece);
        Progress(static_cast<int>(count + piece), static_cast<int>(Length()));
    }
    ChipSelectHigh(kChipSelectPin);
    ReadSectorRegister(0x32, ConfigBlock[0], ConfigBlock[4]);
    ReadSectorRegister(0x35, ConfigBlock[2], ConfigBlock[6]);
    SendUserBlock();
    TargetPowerOff();
}

void Verify() {
    TargetPowerOn();
    SetBufAddr(0, 0);
    CompareArray(true, [] { return GetByte(); });
    TargetPowerOff();
}

void BlankCheck() {
    TargetPowerOn();
    if (BlankRetryPending) return TargetPowerOff();
    SetBufAddr(0, 0);
    CompareArray(false, [] { return uint8_t{0xFF}; });
    TargetPowerOff();
}

void Erase() {
    // The 256 blocks are the 2048-page chip: a longer image would be left partly unerased
    // while Erase reported success.
    if (Length() > int64_t{kBlocks} * kBlockPages * kPageBytes)
        FatalExit("Area length beyond the erased blocks");
    TargetPowerOn();
    SetBufAddr(0, 0);
    ProtectionOn();
    for (int block = 0; block < kBlocks; ++block) {
        const uint32_t address = static_cast<uint32_t>(block) * kBlockStep;
        Frame({0x50, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
               static_cast<uint8_t>(address)});
        BlockEraseWaitReady();
        Progress(block, kBlocks);
    }
    TargetPowerOff();
}
