// Chips the background-debug target model can be, one row per variant (the board
// description's "target.preset"): the core that decodes the BDM commands, the clock, the
// flash module and where its memories appear in the target's address space.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sim::bdm {

// The BDM command set: the 16-bit cores' word bus (WRITE_BYTE and READ_BYTE in byte lanes of a
// data word, WRITE_WORD, READ_WORD) or the 8-bit cores' byte forms.
enum class CoreKind : uint8_t { kWord16, kByte8 };

// The command-register module of the 16-bit parts (FCLKDIV, FCCOBIX, FSTAT, FCCOB) or the
// byte-wide module of the 8-bit parts (FCDIV, FCNFG, FPROT, FSTAT, FCMD).
enum class ModuleKind : uint8_t { kCommand, kByteWide };

enum class Memory : uint8_t { kProgram, kData };

// Global addresses [first, end) of a memory in the flash module's own address space.
struct Range {
    uint32_t first = 0, end = 0;
    bool Holds(uint32_t a) const { return a >= first && a < end; }
    uint32_t Bytes() const { return end - first; }
};

// Local addresses [first, end) that show a memory, page by page when pageReg is set: global =
// base + page x pageBytes + (local - first), page = (register & pageMask) >> pageShift.
struct Window {
    uint32_t first = 0, end = 0;
    Memory memory = Memory::kProgram;
    uint32_t base = 0;
    uint32_t pageReg = 0;
    uint8_t pageMask = 0xFF, pageShift = 0;
    uint32_t pageBytes = 0;
};

// The BDM clock: fixed (hz), or the internal reference times fllRatio, divided by 1, 2, 4 or 8
// as bits 7-6 of divReg say. The reference is refHz at trim 0x80; each trim step above it
// lengthens its period by trimStepPpm (a higher trim gives a lower clock).
struct ClockSpec {
    uint32_t hz = 0;
    uint32_t refHz = 0;
    int32_t trimStepPpm = 0;
    uint32_t fllRatio = 512;
    uint32_t divReg = 0, trimReg = 0;
    uint8_t divReset = 0x40, trimReset = 0x80;
};

// Module times in cycles of the flash clock (the bus clock through the module's divider).
struct FlashTimes {
    uint32_t program;     // a phrase (command module) or a byte (byte-wide)
    uint32_t burst;       // a byte-wide burst byte whose program follows another's
    uint32_t dataWord;    // each data-flash word of the command module's 0x11
    uint32_t eraseAll;    // every block, or one array of the byte-wide module
    uint32_t blankCheck;  // the byte-wide module's blank check
};

struct NvByte {
    uint32_t address = 0;  // global, in the program memory
    uint8_t value = 0xFF;
};

struct Preset {
    std::string_view name;
    CoreKind core;
    // Target cycles from the end of a read command's last bit until its data can be shifted
    // out; a read started sooner shifts out a value still being fetched.
    uint32_t readDelayCycles;
    ClockSpec clock;
    ModuleKind module;
    uint32_t moduleBase;
    Range program;
    // The parts of program that hold flash (the rest is not flash: 8-bit maps with holes).
    std::array<Range, 2> programParts;
    Range data;  // data flash or EEPROM; empty when the chip has none
    std::array<Window, 3> windows;
    uint32_t securityByte;  // in the program memory; low two bits 10 leave the chip open
    uint32_t protectByte;   // the program-flash protection loaded at reset (0xFF: none)
    std::array<NvByte, 3> factory;
    // Registers whose writes the model counts (0: none), so tests can see them.
    std::array<uint32_t, 4> watched;
    FlashTimes times;
};

constexpr uint32_t kPagedPpage = 0x0015, kPagedEpage = 0x0017;

constexpr std::array<Preset, 4> kPresets{{
    // 16-bit core, 8 MHz oscillator: 1 MiB of program flash at global 0x700000-0x7FFFFF, seen
    // through PPAGE at 0x8000-0xBFFF (global 0x400000 + page x 0x4000), 32 KiB of data flash
    // at global 0x100000 through EPAGE at 0x0800-0x0BFF; configuration field at 0x7FFF08.
    {.name = "paged",
     .core = CoreKind::kWord16,
     .readDelayCycles = 22,
     .clock = {.hz = 8'000'000},
     .module = ModuleKind::kCommand,
     .moduleBase = 0x0100,
     .program = {0x700000, 0x800000},
     .programParts = {{{0x700000, 0x800000}, {}}},
     .data = {0x100000, 0x108000},
     .windows = {{{.first = 0x8000,
                   .end = 0xC000,
                   .memory = Memory::kProgram,
                   .base = 0x400000,
                   .pageReg = kPagedPpage,
                   .pageBytes = 0x4000},
                  {.first = 0x0800,
                   .end = 0x0C00,
                   .memory = Memory::kData,
                   .base = 0x100000,
                   .pageReg = kPagedEpage,
                   .pageBytes = 0x400},
                  {}}},
     .securityByte = 0x7FFF0F,
     .protectByte = 0x7FFF0C,
     .factory = {{{0x7FFF0F, 0xFE}, {}, {}}},
     .watched = {},
     .times = {.program = 226, .burst = 0, .dataWord = 68, .eraseAll = 100'000, .blankCheck = 0}},
    // 16-bit core, 6 MHz bus: 256 KiB of program flash at global 0-0x3FFFF through PPAGE
    // (pages 0-15) at 0x8000-0xBFFF, 4 KiB of EEPROM at 0x0400 (global and local alike);
    // configuration field at 0x3FF08; register 0x003C is the COP control.
    {.name = "linear",
     .core = CoreKind::kWord16,
     .readDelayCycles = 22,
     .clock = {.hz = 6'000'000},
     .module = ModuleKind::kCommand,
     .moduleBase = 0x0100,
     .program = {0x00000, 0x40000},
     .programParts = {{{0x00000, 0x40000}, {}}},
     .data = {0x0400, 0x1400},
     .windows = {{{.first = 0x8000,
                   .end = 0xC000,
                   .memory = Memory::kProgram,
                   .base = 0,
                   .pageReg = kPagedPpage,
                   .pageBytes = 0x4000},
                  {.first = 0x0400, .end = 0x1400, .memory = Memory::kData, .base = 0x0400},
                  {}}},
     .securityByte = 0x3FF0F,
     .protectByte = 0x3FF0C,
     .factory = {{{0x3FF0F, 0xFE}, {}, {}}},
     .watched = {{0x003C}},
     .times = {.program = 226, .burst = 0, .dataWord = 68, .eraseAll = 100'000, .blankCheck = 0}},
    // 8-bit core with the internal clock source (ICSC2 0x0049, ICSTRM 0x004A): flash at
    // 0x0880-0x13FF and 0x1900-0xFFFF, 2 KiB of EEPROM in two halves behind 0x1400-0x17FF
    // (FCNFG bit 6 chooses the half), the byte-wide module at 0x1820, NVICSTRM 0xFFAF and
    // NVOPT 0xFFBF.
    {.name = "eeprom",
     .core = CoreKind::kByte8,
     .readDelayCycles = 16,
     .clock = {.refHz = 30'500, .trimStepPpm = 1000, .divReg = 0x0049, .trimReg = 0x004A},
     .module = ModuleKind::kByteWide,
     .moduleBase = 0x1820,
     .program = {0x0000, 0x10000},
     .programParts = {{{0x0880, 0x1400}, {0x1900, 0x10000}}},
     .data = {0x000, 0x800},
     .windows = {{{.first = 0x0880, .end = 0x1400, .memory = Memory::kProgram, .base = 0x0880},
                  {.first = 0x1900, .end = 0x10000, .memory = Memory::kProgram, .base = 0x1900},
                  {.first = 0x1400,
                   .end = 0x1800,
                   .memory = Memory::kData,
                   .base = 0,
                   .pageReg = 0x1823,
                   .pageMask = 0x40,
                   .pageShift = 6,
                   .pageBytes = 0x400}}},
     .securityByte = 0xFFBF,
     .protectByte = 0xFFBD,
     .factory = {{{0xFFBF, 0xFE}, {0xFFAF, 0x5C}, {0xFFAE, 0xFE}}},
     .watched = {{0x0049, 0x004A, 0x1802}},
     .times = {.program = 9, .burst = 4, .dataWord = 0, .eraseAll = 20'000, .blankCheck = 1}},
    // 8-bit core, the clock registers at 0x0038 (ICSC1), 0x0039 (ICSC2) and 0x003A (ICSTRM):
    // 16 KiB of flash at 0xC000-0xFFFF, the byte-wide module at 0x1820, no EEPROM.
    {.name = "linear8",
     .core = CoreKind::kByte8,
     .readDelayCycles = 16,
     .clock = {.refHz = 30'500, .trimStepPpm = 1000, .divReg = 0x0039, .trimReg = 0x003A},
     .module = ModuleKind::kByteWide,
     .moduleBase = 0x1820,
     .program = {0x0000, 0x10000},
     .programParts = {{{0xC000, 0x10000}, {}}},
     .data = {},
     .windows =
         {{{.first = 0xC000, .end = 0x10000, .memory = Memory::kProgram, .base = 0xC000}, {}, {}}},
     .securityByte = 0xFFBF,
     .protectByte = 0xFFBD,
     .factory = {{{0xFFBF, 0xFE}, {0xFFAF, 0x5C}, {0xFFAE, 0xFE}}},
     .watched = {{0x0038, 0x0039, 0x003A, 0x1802}},
     .times = {.program = 9, .burst = 4, .dataWord = 0, .eraseAll = 20'000, .blankCheck = 1}},
}};

constexpr std::string_view kDefaultPreset = "paged";

const Preset* FindPreset(std::string_view name);

// The unit a program command writes at once: a phrase of the command module's program flash,
// a data-flash word, a byte of the byte-wide module.
constexpr uint32_t UnitBytes(const Preset& p, Memory m) {
    if (p.module == ModuleKind::kByteWide) return 1;
    return m == Memory::kProgram ? 8 : 2;
}

}  // namespace sim::bdm
