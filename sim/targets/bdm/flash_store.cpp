#include "flash_store.h"

#include <algorithm>
#include <cstring>

namespace sim::bdm {
namespace {

struct Header {
    uint32_t magic, programFirst, programBytes, dataFirst, dataBytes;
};

size_t MarkCount(const Preset& p, Memory m) {
    const Range& r = m == Memory::kProgram ? p.program : p.data;
    return r.Bytes() / UnitBytes(p, m);
}

}  // namespace

size_t StoreBytes(const Preset& p) {
    return kStoreHeaderBytes + p.program.Bytes() + p.data.Bytes() + MarkCount(p, Memory::kProgram) +
           MarkCount(p, Memory::kData);
}

FlashStore::FlashStore(const Preset& preset, std::span<uint8_t> image)
    : preset_(preset), image_(image) {
    Header h{};
    std::memcpy(&h, image_.data(), sizeof h);
    if (h.magic != kStoreMagic || h.programFirst != preset.program.first ||
        h.programBytes != preset.program.Bytes() || h.dataFirst != preset.data.first ||
        h.dataBytes != preset.data.Bytes())
        Format();
}

void FlashStore::Format() {
    std::fill(image_.begin(), image_.end(), 0xFF);
    const Header h{kStoreMagic, preset_.program.first, preset_.program.Bytes(), preset_.data.first,
                   preset_.data.Bytes()};
    std::memset(image_.data(), 0, kStoreHeaderBytes);
    std::memcpy(image_.data(), &h, sizeof h);
    Erase(Memory::kProgram);
    Erase(Memory::kData);
    for (const NvByte& b : preset_.factory)
        if (b.address) ProgramBytes(Memory::kProgram, b.address, std::span(&b.value, 1));
}

std::span<uint8_t> FlashStore::Part(Memory m) {
    const size_t program = preset_.program.Bytes();
    if (m == Memory::kProgram) return image_.subspan(kStoreHeaderBytes, program);
    return image_.subspan(kStoreHeaderBytes + program, preset_.data.Bytes());
}

std::span<uint8_t> FlashStore::Marks(Memory m) {
    const size_t at = kStoreHeaderBytes + preset_.program.Bytes() + preset_.data.Bytes();
    const size_t programMarks = MarkCount(preset_, Memory::kProgram);
    if (m == Memory::kProgram) return image_.subspan(at, programMarks);
    return image_.subspan(at + programMarks, MarkCount(preset_, Memory::kData));
}

bool FlashStore::Holds(Memory m, uint32_t global) const {
    if (m == Memory::kData) return preset_.data.Holds(global);
    return std::any_of(preset_.programParts.begin(), preset_.programParts.end(),
                       [global](const Range& r) { return r.Holds(global); });
}

uint32_t FlashStore::Offset(Memory m, uint32_t global) const {
    return global - (m == Memory::kProgram ? preset_.program.first : preset_.data.first);
}

uint8_t FlashStore::Byte(Memory m, uint32_t global) {
    return Holds(m, global) ? Part(m)[Offset(m, global)] : 0xFF;
}

uint32_t FlashStore::ProgramBytes(Memory m, uint32_t global, std::span<const uint8_t> bytes) {
    const uint32_t unit = UnitBytes(preset_, m);
    std::span<uint8_t> part = Part(m), marks = Marks(m);
    uint32_t again = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint32_t g = global + static_cast<uint32_t>(i);
        if (!Holds(m, g)) continue;
        const uint32_t off = Offset(m, g);
        part[off] &= bytes[i];
        uint8_t& mark = marks[off / unit];
        // A unit counts once per command, at its first byte in this call.
        const bool firstOfUnit = i == 0 || off % unit == 0;
        if (firstOfUnit && mark == 0) ++again;
        mark = 0;
    }
    return again;
}

void FlashStore::Erase(Memory m) {
    std::span<uint8_t> part = Part(m);
    std::fill(part.begin(), part.end(), 0xFF);
    std::span<uint8_t> marks = Marks(m);
    std::fill(marks.begin(), marks.end(), 1);  // 1: erased, not programmed since
}

bool FlashStore::Blank(Memory m) {
    const Range& r = m == Memory::kProgram ? preset_.program : preset_.data;
    for (uint32_t g = r.first; g < r.end; ++g)
        if (Holds(m, g) && Part(m)[Offset(m, g)] != 0xFF) return false;
    return true;
}

}  // namespace sim::bdm
