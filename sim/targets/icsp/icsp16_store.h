// The chip's non-volatile memory as one byte image, kept in a file of the sandbox between
// operations: a header with the configuration registers and the kept word, then program memory
// as the programs' buffers hold it (4 bytes per instruction: bits 7..0, 15..8, 23..16, a zero
// pad), then executive memory the same way.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "icsp16_facts.h"

namespace sim::icsp16 {

constexpr uint32_t kStoreMagic = 0x36314349;  // "IC16"
constexpr size_t kStoreHeaderBytes = 256;
constexpr size_t kMaxConfigRegisters = 64;

#pragma pack(push, 1)
struct StoreHeader {
    uint32_t magic;
    uint32_t instructions;
    uint32_t keptWord;
    uint8_t config[kMaxConfigRegisters];
    uint32_t executive;
};
#pragma pack(pop)
static_assert(sizeof(StoreHeader) <= kStoreHeaderBytes);

constexpr size_t StoreBytes(const Preset& preset) {
    return kStoreHeaderBytes + 4 * (size_t{preset.instructions} + preset.executive);
}

// A view on a store image of StoreBytes(preset) bytes; a foreign or fresh image is formatted as
// a factory-fresh chip (executive memory erased).
class Store {
  public:
    Store(std::span<uint8_t> image, const Preset& preset) : image_(image), preset_(preset) {
        if (Header().magic != kStoreMagic || Header().instructions != preset.instructions ||
            Header().executive != preset.executive) {
            Format();
        }
    }
    void Format() {
        std::memset(image_.data(), 0, kStoreHeaderBytes);
        Header().magic = kStoreMagic;
        Header().instructions = preset_.instructions;
        Header().executive = preset_.executive;
        EraseAll();
        Header().keptWord = preset_.keptWordValue;
        for (uint32_t i = 0; i < preset_.executive; ++i) SetExecutive(i, kErased);
    }
    // What a bulk erase leaves: every word, register and the kept word erased; executive memory
    // stays.
    void EraseAll() {
        for (uint32_t i = 0; i < preset_.instructions; ++i) SetWord(i, kErased);
        std::memset(Header().config, 0xFF, sizeof Header().config);
        if (preset_.keptWordAddress != 0) Header().keptWord = kErased;
    }
    uint32_t Word(uint32_t i) const { return At(i); }
    void SetWord(uint32_t i, uint32_t v) { SetAt(i, v); }
    uint32_t Executive(uint32_t i) const { return At(preset_.instructions + i); }
    void SetExecutive(uint32_t i, uint32_t v) { SetAt(preset_.instructions + i, v); }
    uint8_t Config(int i) const { return Header().config[i]; }
    void SetConfig(int i, uint8_t v) { Header().config[i] = v; }
    uint32_t Kept() const { return Header().keptWord; }
    void SetKept(uint32_t v) { Header().keptWord = v; }
    StoreHeader& Header() const { return *reinterpret_cast<StoreHeader*>(image_.data()); }

  private:
    uint32_t At(uint32_t i) const {
        const uint8_t* p = image_.data() + kStoreHeaderBytes + 4 * size_t{i};
        return p[0] | p[1] << 8 | p[2] << 16;
    }
    void SetAt(uint32_t i, uint32_t v) {
        uint8_t* p = image_.data() + kStoreHeaderBytes + 4 * size_t{i};
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = 0;
    }

    std::span<uint8_t> image_;
    const Preset& preset_;
};

}  // namespace sim::icsp16
