// The chips the one TAP model can be, as a table selected by the board description
// ("target.preset"). Each row names its personality: the 16-bit microcontroller whose flash
// is reached through a debug-command register, or a flash FPGA with a table of ISC opcodes or
// with the older fixed opcode set. The rows follow the chips' published programming
// interfaces; busy times are typical figures.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sim::jtag {

enum class Personality : uint8_t { kMcu16, kOpTable, kFixedOp };

struct JtagPreset {
    std::string_view name;
    Personality personality;
    uint32_t idcode;
    // kMcu16: flash at 0xC00000 in 4 KiB sectors and 128-byte pages, the two identification
    // words at 0xF07C and 0xF07E, the wait clocks before a debug command is ready.
    uint32_t flashBytes = 0;
    uint16_t idDevice = 0, idMaker = 0;
    int readyClocks = 1;
    uint64_t pageProgramNs = 0, sectorEraseNs = 0;
    // Flash FPGAs: rows x bits per row of fuses, the boundary-scan register's length, the
    // extra block's bits (fixed opcode set only).
    int rows = 0, rowBits = 0, bsrBits = 0, extraBits = 0;
    uint64_t rowProgramNs = 0, featureProgramNs = 0, userProgramNs = 0, eraseNs = 0;
};

constexpr uint64_t kUs = 1000, kMs = 1000 * kUs;

constexpr std::array<JtagPreset, 8> kPresets{{
    {.name = "mcu16-64k",
     .personality = Personality::kMcu16,
     .idcode = 0x1016B083,
     .flashBytes = 64u << 10,
     .idDevice = 0x2B4A,
     .idMaker = 0x1820,
     .readyClocks = 1,
     .pageProgramNs = 2 * kMs,
     .sectorEraseNs = 25 * kMs},
    {.name = "mcu16-128k",
     .personality = Personality::kMcu16,
     .idcode = 0x1017B083,
     .flashBytes = 128u << 10,
     .idDevice = 0x2B4C,
     .idMaker = 0x1820,
     .readyClocks = 1,
     .pageProgramNs = 2 * kMs,
     .sectorEraseNs = 25 * kMs},
    {.name = "mcu16-256k",
     .personality = Personality::kMcu16,
     .idcode = 0x1018B083,
     .flashBytes = 256u << 10,
     .idDevice = 0x2B4E,
     .idMaker = 0x1820,
     .readyClocks = 2,
     .pageProgramNs = 2 * kMs,
     .sectorEraseNs = 25 * kMs},
    // The smallest array the optable program's geometry allows to be seen whole.
    {.name = "optable-2x3",
     .personality = Personality::kOpTable,
     .idcode = 0x012B2043,
     .rows = 2,
     .rowBits = 3,
     .bsrBits = 16,
     .rowProgramNs = 600 * kUs,
     .featureProgramNs = 150 * kMs,
     .userProgramNs = 10 * kMs,
     .eraseNs = 1200 * kMs},
    {.name = "optable-small",
     .personality = Personality::kOpTable,
     .idcode = 0x012B2043,
     .rows = 16,
     .rowBits = 64,
     .bsrBits = 40,
     .rowProgramNs = 600 * kUs,
     .featureProgramNs = 150 * kMs,
     .userProgramNs = 10 * kMs,
     .eraseNs = 1200 * kMs},
    {.name = "optable-1k",
     .personality = Personality::kOpTable,
     .idcode = 0x012BA043,
     .rows = 1024,
     .rowBits = 128,
     .bsrBits = 208,
     .rowProgramNs = 600 * kUs,
     .featureProgramNs = 150 * kMs,
     .userProgramNs = 10 * kMs,
     .eraseNs = 3000 * kMs},
    {.name = "fixedop-small",
     .personality = Personality::kFixedOp,
     .idcode = 0x10581A5B,
     .rows = 12,
     .rowBits = 48,
     .bsrBits = 24,
     .extraBits = 16,
     .rowProgramNs = 600 * kUs,
     .featureProgramNs = 800 * kUs,
     .userProgramNs = 800 * kUs,
     .eraseNs = 1200 * kMs},
    {.name = "fixedop-1k",
     .personality = Personality::kFixedOp,
     .idcode = 0x10591A5B,
     .rows = 1000,
     .rowBits = 128,
     .bsrBits = 160,
     .extraBits = 256,
     .rowProgramNs = 600 * kUs,
     .featureProgramNs = 800 * kUs,
     .userProgramNs = 800 * kUs,
     .eraseNs = 2500 * kMs},
}};

constexpr std::string_view kDefaultPreset = "mcu16-128k";

std::optional<JtagPreset> FindPreset(std::string_view name);

}  // namespace sim::jtag
