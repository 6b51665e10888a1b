// The six handlers: the common head (power and connection), then the work on both areas, the
// data area first.
#include <array>

#include "framework/framework.h"
#include "program.h"

namespace {

int Total() {
    return static_cast<int>(UserSize() + DataSize());
}
int64_t UserBufAddr() {
    return kUserBufEnd - UserSize();
}

void ConnectHead(bool showVerify = false) {
    TargetPowerOn();
    const int result = BootConnect();
    if (showVerify) LcdHex(84, 1);
    if (result == 1) ShowMsg("The chip is not protect");
    if (result == 2) ShowMsg("ID Error");
    if (result != 0) FailExit(0, 0, 0);
}

void ProgramArea(const BootArea& area, uint32_t size, const char* name, int doneBefore) {
    std::array<uint8_t, kBootPage> page;
    for (uint32_t offset = 0; offset < size; offset += kBootPage) {
        for (uint8_t& b : page) b = GetByte();
        if (ProgramPage(area.start + offset, page) != 0) {
            ShowMsg("Prog%sError %x", name, area.start + offset);
        }
        Progress(doneBefore + static_cast<int>(offset) + kBootPage, Total());
    }
}

void ProgramAreas() {
    SelectProgArea();
    SetBufAddr(kDataBufAddr, 0);
    GetBuf(static_cast<int>(DataSize()));
    ProgramArea(DataArea, DataSize(), "Data", 0);
    SetBufAddr(UserBufAddr(), 0);
    GetBuf(static_cast<int>(UserSize()));
    ProgramArea(UserArea, UserSize(), "User", static_cast<int>(DataSize()));
    EndProgramming();
}

// Calls use(address, block) for each block of the area as the chip returns it.
template <typename Use>
void ReadArea(const BootArea& area, int doneBefore, Use use) {
    std::array<uint8_t, kBootBlockMax> buffer;
    const std::span<uint8_t> block = std::span(buffer).first(area.blockSize);
    for (uint32_t i = 0; i < area.blockCount; ++i) {
        const uint32_t address = area.start + i * area.blockSize;
        ReadMemory(address, block);
        use(address, block);
        Progress(doneBefore + static_cast<int>((i + 1) * area.blockSize), Total());
    }
}

uint32_t VerifyArea(const BootArea& area, int doneBefore) {
    uint32_t total = 0;
    ReadArea(area, doneBefore, [&](uint32_t address, std::span<const uint8_t> block) {
        for (size_t i = 0; i < block.size(); ++i) {
            const uint8_t expected = GetByte();
            if (block[i] != expected) {
                FailExit(static_cast<int32_t>(address + i), block[i], expected);
            }
            total += block[i];
        }
    });
    return total;
}

void VerifyAreas() {
    SetBufAddr(kDataBufAddr, 0);
    GetBuf(static_cast<int>(DataSize()));
    const uint32_t dataTotal = VerifyArea(DataArea, 0);
    SetBufAddr(UserBufAddr(), 0);
    GetBuf(static_cast<int>(UserSize()));
    const uint32_t userTotal = VerifyArea(UserArea, static_cast<int>(DataSize()));
    uint32_t sum = 0;
    if (!DataSum(sum)) FailExit(21, 1, 1);
    if (sum != dataTotal) FailExit(21, 2, 1);
    if (!UserSum(sum)) FailExit(21, 3, 1);
    if (sum != userTotal) FailExit(21, 4, 2);
}

}  // namespace

void ProgramVerify() {
    ConnectHead();
    CheckAreaSizes();
    ProgramAreas();
    VerifyAreas();
    TargetPowerOff();
}

void Program() {
    ConnectHead();
    CheckAreaSizes();
    ProgramAreas();
    TargetPowerOff();
}

void Read() {
    ConnectHead();
    CheckAreaSizes();
    const auto keep = [](uint32_t, std::span<const uint8_t> block) {
        for (uint8_t b : block) PutByte(b);
    };
    SetBufAddr(kDataBufAddr, 0);
    ReadArea(DataArea, 0, keep);
    PutBuf(static_cast<int>(DataSize()));
    SetBufAddr(UserBufAddr(), 0);
    ReadArea(UserArea, static_cast<int>(DataSize()), keep);
    PutBuf(static_cast<int>(UserSize()));
    TargetPowerOff();
}

void Verify() {
    ConnectHead(true);
    CheckAreaSizes();
    VerifyAreas();
    TargetPowerOff();
}

void BlankCheck() {
    ConnectHead();
    if (!DataBlankCheck()) FailExit(22, 1, 1);
    if (!UserBlankCheck()) FailExit(22, 2, 1);
    TargetPowerOff();
}

void Erase() {
    TargetPowerOn();
    BootConnect();
    EraseAll();
    TargetPowerOff();
}
