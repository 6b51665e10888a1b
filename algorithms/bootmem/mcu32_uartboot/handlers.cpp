// The six handlers: the common head (power and connection), then the work on both areas, the
// data area first.
#include <array>

#include "framework/framework.h"
#include "program.h"

namespace {

int Total() {
    return static_cast<int>(UserSize() + DataSize());
}

// One area's share of the job: where it sits in PC buffer 0, its byte count, and the progress
// made before it.
struct AreaPart {
    const BootArea* area;
    int64_t bufAddr;
    uint32_t size;
    int doneBefore;
    const char* name;
};

// The data area first, then the user area, which ends at kUserBufEnd in the buffer.
std::array<AreaPart, 2> Parts() {
    return {
        {{&DataArea, kDataBufAddr, DataSize(), 0, "Data"},
         {&UserArea, kUserBufEnd - UserSize(), UserSize(), static_cast<int>(DataSize()), "User"}}};
}

void FetchPart(const AreaPart& p) {
    SetBufAddr(p.bufAddr, 0);
    GetBuf(static_cast<int>(p.size));
}

void ConnectHead(bool showVerify = false) {
    TargetPowerOn();
    const int result = BootConnect();
    if (showVerify) LcdHex(84, 1);
    if (result == 1) ShowMsg("The chip is not protect");
    if (result == 2) ShowMsg("ID Error");
    if (result != 0) FailExit(0, 0, 0);
}

void ProgramArea(const AreaPart& p) {
    const uint32_t start = p.area->start;
    std::array<uint8_t, kBootPage> page;
    for (uint32_t offset = 0; offset < p.size; offset += kBootPage) {
        for (uint8_t& b : page) b = GetByte();
        if (ProgramPage(start + offset, page) != 0) {
            ShowMsg("Prog%sError %x", p.name, start + offset);
        }
        Progress(p.doneBefore + static_cast<int>(offset) + kBootPage, Total());
    }
}

void ProgramAreas() {
    SelectProgArea();
    for (const AreaPart& p : Parts()) {
        FetchPart(p);
        ProgramArea(p);
    }
    EndProgramming();
}

// Calls use(address, block) for each block of the area as the chip returns it.
template <typename Use>
void ReadArea(const AreaPart& p, Use use) {
    const BootArea& area = *p.area;
    std::array<uint8_t, kBootBlockMax> buffer;
    const std::span<uint8_t> block = std::span(buffer).first(area.blockSize);
    for (uint32_t i = 0; i < area.blockCount; ++i) {
        const uint32_t address = area.start + i * area.blockSize;
        ReadMemory(address, block);
        use(address, block);
        Progress(p.doneBefore + static_cast<int>((i + 1) * area.blockSize), Total());
    }
}

uint32_t VerifyArea(const AreaPart& p) {
    uint32_t total = 0;
    ReadArea(p, [&](uint32_t address, std::span<const uint8_t> block) {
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
    const std::array<AreaPart, 2> parts = Parts();
    std::array<uint32_t, 2> totals;
    for (size_t i = 0; i < parts.size(); ++i) {
        FetchPart(parts[i]);
        totals[i] = VerifyArea(parts[i]);
    }
    uint32_t sum = 0;
    if (!DataSum(sum)) FailExit(21, 1, 1);
    if (sum != totals[0]) FailExit(21, 2, 1);
    if (!UserSum(sum)) FailExit(21, 3, 1);
    if (sum != totals[1]) FailExit(21, 4, 2);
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
    for (const AreaPart& p : Parts()) {
        SetBufAddr(p.bufAddr, 0);
        ReadArea(p, keep);
        PutBuf(static_cast<int>(p.size));
    }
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
