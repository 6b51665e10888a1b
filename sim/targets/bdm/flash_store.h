// The non-volatile memories of a BDM chip in a span its owner provides (a file under the
// sandbox on the board): a header, the program memory, the data memory, then one mark per
// program unit (a phrase, a data-flash word or a byte) telling whether it was programmed since
// its last erase. Flash programs by clearing bits; programming a unit again is allowed, as on
// the chips the programs were written for, and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "presets.h"

namespace sim::bdm {

constexpr uint32_t kStoreMagic = 0x314D4442;  // "BDM1"
constexpr size_t kStoreHeaderBytes = 32;

size_t StoreBytes(const Preset& p);

class FlashStore {
  public:
    // Formats the image when its header is not this preset's.
    FlashStore(const Preset& preset, std::span<uint8_t> image);

    // A factory-fresh chip: every byte erased, the preset's factory bytes programmed.
    void Format();

    std::span<uint8_t> Program() { return Part(Memory::kProgram); }
    std::span<uint8_t> Data() { return Part(Memory::kData); }
    std::span<uint8_t> Part(Memory m);
    // The byte at a global address of the memory (0xFF where the memory holds none).
    uint8_t Byte(Memory m, uint32_t global);
    // True when the global address holds flash of the memory.
    bool Holds(Memory m, uint32_t global) const;

    // Clears the bits of bytes at a global address; returns how many of the units it touched
    // had been programmed since their last erase.
    uint32_t ProgramBytes(Memory m, uint32_t global, std::span<const uint8_t> bytes);
    void Erase(Memory m);
    bool Blank(Memory m);

  private:
    uint32_t Offset(Memory m, uint32_t global) const;
    std::span<uint8_t> Marks(Memory m);

    const Preset& preset_;
    std::span<uint8_t> image_;
};

}  // namespace sim::bdm
