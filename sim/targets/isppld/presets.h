// The ISP logic devices the model can be, as a table selected by the board description
// ("target.preset"): the fuse array's rows and fuses per half row, the 8-bit ID shifted in the
// idle state, and the identification fields that tell a programmer the supply level and the
// erase and programming times (in one of the two field layouts of the family).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sim::isppld {

enum class IdLayout : uint8_t {
    kStandard,  // widths 8, 8, 8, 8, 2, 3, 4: supply class, device, maker, erase and program index
    kCompact,   // widths 5, 8, 2, 3, 4, 5, 5: supply class, erase and program index
};

struct IspPreset {
    std::string_view name;
    int rows;          // R
    int halfRowFuses;  // C
    uint8_t idleId;
    IdLayout layout;
    std::array<uint8_t, 7> fields;  // in the layout's order
    // Pulses shorter than these leave the fuses as they were; 0: the times the fields select.
    uint32_t eraseMs = 0, programMs = 0;
};

// Field widths of a layout, in reading order.
constexpr std::array<int, 7> FieldWidths(IdLayout layout) {
    return layout == IdLayout::kStandard ? std::array<int, 7>{8, 8, 8, 8, 2, 3, 4}
                                         : std::array<int, 7>{5, 8, 2, 3, 4, 5, 5};
}

// The family's pulse times in milliseconds: erase time by its index, program and security
// pulse by 7 + the program index.
constexpr std::array<uint32_t, 25> kIspTimesMs{10, 25,  50,  100, 200, 400, 800, 1,  1,
                                               5,  10,  20,  30,  40,  50,  60,  70, 80,
                                               90, 100, 200, 5,   10,  50,  100};

// What the fields say: supply class, erase index and program index.
struct IspIdInfo {
    int supplyClass, eraseIndex, programIndex;
};
constexpr IspIdInfo InfoOf(const IspPreset& p) {
    if (p.layout == IdLayout::kStandard) return {p.fields[1], p.fields[5], p.fields[6]};
    return {p.fields[0], p.fields[3], p.fields[4]};
}

constexpr std::array<IspPreset, 5> kPresets{{
    // Supply class 5 (5 V), erase index 2 (50 ms), program index 3 (10 ms).
    {.name = "isp-5v",
     .rows = 8,
     .halfRowFuses = 16,
     .idleId = 0x6A,
     .layout = IdLayout::kStandard,
     .fields = {0x12, 5, 0x34, 0x56, 1, 2, 3}},
    // Three rows, supply class 37 (3.3 V), erase index 7 (1 ms), program index 1 (1 ms).
    {.name = "isp-3v3",
     .rows = 3,
     .halfRowFuses = 8,
     .idleId = 0x5C,
     .layout = IdLayout::kStandard,
     .fields = {0x01, 37, 0x21, 0x57, 0, 7, 1}},
    // R + C = 142 with the compact 32-bit fields: supply class 5, erase index 3 (100 ms),
    // program index 2 (5 ms).
    {.name = "isp-142",
     .rows = 44,
     .halfRowFuses = 98,
     .idleId = 0x3B,
     .layout = IdLayout::kCompact,
     .fields = {5, 0x9A, 2, 3, 2, 0x11, 0x07}},
    // As isp-5v, but its cells need 40 ms pulses although its fields say 10 ms.
    {.name = "isp-5v-slow",
     .rows = 8,
     .halfRowFuses = 16,
     .idleId = 0x6A,
     .layout = IdLayout::kStandard,
     .fields = {0x12, 5, 0x34, 0x56, 1, 2, 3},
     .programMs = 40},
    // A larger array for the full-size runs.
    {.name = "isp-large",
     .rows = 96,
     .halfRowFuses = 120,
     .idleId = 0x6B,
     .layout = IdLayout::kStandard,
     .fields = {0x13, 5, 0x35, 0x56, 2, 1, 2}},
}};

constexpr std::string_view kDefaultPreset = "isp-5v";

std::optional<IspPreset> FindPreset(std::string_view name);

}  // namespace sim::isppld
