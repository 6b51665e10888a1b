// The 8-bit ICSP chip's non-volatile memory as one byte image, kept in a file of the sandbox
// between operations: a header, program memory as 16-bit little-endian words, 16 words of
// configuration space (14-bit: 0x2000 to 0x200F; 12-bit: the user IDs from 0, the configuration
// word last), then the EEPROM.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "icsp8_facts.h"

namespace sim::icsp8 {

constexpr uint32_t kStoreMagic = 0x38304349;  // "IC08"
constexpr size_t kStoreHeaderBytes = 16;
constexpr size_t kConfigCells = 16;

constexpr size_t StoreBytes(const Preset& p) {
    return kStoreHeaderBytes + 2 * (size_t{p.words} + kConfigCells) + p.profile->eepromBytes;
}

// A view on a store image of StoreBytes(preset) bytes; a foreign or fresh image is formatted as
// a factory-fresh (erased) chip.
class Store {
  public:
    Store(std::span<uint8_t> image, const Preset& preset) : image_(image), preset_(preset) {
        uint32_t magic, words;
        std::memcpy(&magic, image_.data(), 4);
        std::memcpy(&words, image_.data() + 4, 4);
        if (magic != kStoreMagic || words != preset.words) Format();
    }
    void Format() {
        std::memset(image_.data(), 0, kStoreHeaderBytes);
        std::memcpy(image_.data(), &kStoreMagic, 4);
        std::memcpy(image_.data() + 4, &preset_.words, 4);
        ErasePrograms(true);
        EraseEeprom();
    }
    // Program memory, and with it the configuration space's words.
    void ErasePrograms(bool withConfig) {
        for (uint32_t i = 0; i < preset_.words; ++i) SetWord(i, preset_.profile->erased);
        if (!withConfig) return;
        for (uint32_t i = 0; i < kConfigCells; ++i) SetConfig(i, preset_.profile->erased);
    }
    void EraseEeprom() {
        for (uint32_t i = 0; i < preset_.profile->eepromBytes; ++i) SetEeprom(i, 0xFF);
    }
    uint16_t Word(uint32_t i) const { return Get(2 * size_t{i}); }
    void SetWord(uint32_t i, uint16_t v) { Set(2 * size_t{i}, v); }
    uint16_t Config(uint32_t i) const { return Get(2 * (size_t{preset_.words} + i)); }
    void SetConfig(uint32_t i, uint16_t v) { Set(2 * (size_t{preset_.words} + i), v); }
    uint8_t Eeprom(uint32_t i) const { return image_[EepromAt() + i]; }
    void SetEeprom(uint32_t i, uint8_t v) { image_[EepromAt() + i] = v; }

  private:
    size_t EepromAt() const {
        return kStoreHeaderBytes + 2 * (size_t{preset_.words} + kConfigCells);
    }
    uint16_t Get(size_t at) const {
        const uint8_t* p = image_.data() + kStoreHeaderBytes + at;
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
    void Set(size_t at, uint16_t v) {
        uint8_t* p = image_.data() + kStoreHeaderBytes + at;
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }

    std::span<uint8_t> image_;
    const Preset& preset_;
};

}  // namespace sim::icsp8
