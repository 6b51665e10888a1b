/*
 * Constant tables that give the chip model its sizes, timings and command sets. Each preset row
 * points to one of two family profiles and adds its own size, protection bits and busy times, so
 * rows of one family share a single command list. Callers reach the rows by name or as a span.
 */
#include "icsp8_facts.h"

#include "preset_rows.h"

namespace sim::icsp8 {
namespace {

constexpr uint64_t kUs = 1'000, kMs = 1'000'000;

// Both families publish the same command and data delays.
constexpr WireTiming kTiming{.clockHigh = 100,
                             .clockLow = 100,
                             .dataSetup = 100,
                             .dataHold = 100,
                             .commandToData = 1 * kUs,
                             .toNextCommand = 1 * kUs,
                             .entryHold = 5 * kUs};

// Fills the spare places of the ten-entry command lists. Left out, they would be zero-initialised
// and list code 0, while 0xFF lies beyond any 6-bit command.
constexpr CommandInfo kUnused{0xFF, Frame::kNone};

// The 14-bit parts program a row, a configuration word or an EEPROM byte in 2.5 ms and erase in
// 6 ms, inside the 3, 8 and 10 ms their program waits.
constexpr BusyTimes kMidRange{.programRow = 2500 * kUs,
                              .configWord = 2500 * kUs,
                              .eepromByte = 2500 * kUs,
                              .bulkErase = 6 * kMs,
                              .programHold = 0};
// The 12-bit parts want a programming pulse of 1 ms at the least and erase in 10 ms.
constexpr BusyTimes kBaseline{.programRow = 0,
                              .configWord = 0,
                              .eepromByte = 0,
                              .bulkErase = 10 * kMs,
                              .programHold = 1 * kMs};

// An erased word, 0x3FFF, has both protection bits set and so protects nothing; 0x1FFF clears
// 0x2000 and protects program memory.
constexpr Preset M14(std::string_view name, uint32_t words, uint16_t id) {
    return {.name = name,
            .profile = &kProfile14,
            .words = words,
            .deviceId = id,
            .codeProtect = 0x2000,
            .dataProtect = 0x0100,
            .vppMinimum = 10.0,
            .busy = kMidRange};
}

// The zero data mask matches a family without EEPROM, and no device ID exists here.
constexpr Preset B12(std::string_view name, uint32_t words) {
    return {.name = name,
            .profile = &kProfile12,
            .words = words,
            .deviceId = 0,
            .codeProtect = 0x0008,
            .dataProtect = 0,
            .vppMinimum = 10.0,
            .busy = kBaseline};
}

// The word count also sizes the store image: m14-2k takes 16 + 2 * (2048 + 16) + 256 = 4400 bytes.
// An image holding another count is formatted anew.
constexpr std::array<Preset, 4> kPresets{{
    M14("m14-2k", 2048, 0x1F42),
    M14("m14-8k", 8192, 0x1F46),
    B12("b12-512", 512),
    B12("b12-1k", 1024),
}};

}  // namespace

const Profile kProfile14{
    .name = "14-bit",
    .wordBits = 14,
    .erased = 0x3FFF,
    .start = 0,
    .counterMask = 0x1FFF,
    .configBase = kIdFirst,
    .latchWords = 8,
    .internallyTimed = true,
    .eepromBytes = 256,
    .commands = {{{0, Frame::kWrite},
                  {2, Frame::kWrite},
                  {3, Frame::kWrite},
                  {4, Frame::kRead},
                  {5, Frame::kRead},
                  {6, Frame::kNone},
                  {8, Frame::kNone},
                  {9, Frame::kNone},
                  {11, Frame::kNone},
                  kUnused}},
    .timing = kTiming,
};

// The counter starts at its own mask, so one increment wraps 0xFFF to 0, the first program word.
const Profile kProfile12{
    .name = "12-bit",
    .wordBits = 12,
    .erased = 0xFFF,
    .start = kConfigWord12,
    .counterMask = 0xFFF,
    .configBase = 0,
    .latchWords = 1,
    .internallyTimed = false,
    .eepromBytes = 0,
    .commands = {{{2, Frame::kWrite},
                  {4, Frame::kRead},
                  {6, Frame::kNone},
                  {8, Frame::kNone},
                  {9, Frame::kNone},
                  {14, Frame::kNone},
                  kUnused,
                  kUnused,
                  kUnused,
                  kUnused}},
    .timing = kTiming,
};

std::span<const Preset> Presets() {
    return kPresets;
}

const Preset* FindPreset(std::string_view name) {
    return sim::FindRow(kPresets, name);
}

}  // namespace sim::icsp8
