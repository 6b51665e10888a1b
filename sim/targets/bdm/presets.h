// Chips the background-debug target model can be, one row per variant (the board
// description's "target.preset"): the core that decodes the BDM commands, the clock, the
// flash module and where its memories appear in the target's address space.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sim::bdm {

// The BDM command set: the 16-bit cores' word bus (WRITE_BYTE and READ_BYTE in byte lanes of a
// data word, WRITE_WORD, READ_WORD), the 8-bit cores' byte forms, or the 32-bit cores' commands
// with 24-bit addresses and their debug status byte.
enum class CoreKind : uint8_t { kWord16, kByte8, kLong32 };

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

// The BDM clock: fixed (hz), or the internal reference times fllRatio, divided by 2 to the
// power of divReg's field at divShift (divBits wide), then by postDivider. The reference is
// refHz at trim 0x80; each trim step above it lengthens its period by trimStepPpm (a higher
// trim gives a lower clock), bit 0 of fineTrimReg by half a step.
struct ClockSpec {
    uint32_t hz = 0;
    uint32_t refHz = 0;
    int32_t trimStepPpm = 0;
    uint32_t fllRatio = 512;
    uint32_t divReg = 0, trimReg = 0, fineTrimReg = 0;
    uint8_t divShift = 6, divBits = 2;
    uint8_t divReset = 0x40, trimReset = 0x80;
    uint32_t postDivider = 1;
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
    // The flash module's bus clock is the BDM clock over this.
    uint32_t busDivider = 1;
    // Command module: data bytes each data word of 0x11 carries (2, or 1 in its low byte).
    uint32_t dataBytesPerWord = 2;
    // Byte-wide module: bytes one program command writes (1, or 4 for a longword).
    uint32_t programUnit = 1;
};

constexpr uint32_t kPagedPpage = 0x0015, kPagedEpage = 0x0017;

constexpr std::array<Preset, 6> kPresets{{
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
    // 8-bit core with the command-register module at 0x3020 (0x11 programs EEPROM bytes, one in
    // each data word's low byte) and its internal clock (ICS_C2 0x3039: bits 7-5 divide by 2^n,
    // ICS_C3 0x303A the trim, ICS_C4 0x303B bit 0 the fine trim): flash 0x1040-0x2FFF and
    // 0x3200-0xFFFF, 256 bytes of EEPROM at 0x3100, NV trims at 0xFF6E and 0xFF6F, security
    // byte 0xFF7F. The flash runs on half the BDM clock.
    {.name = "byteeng",
     .core = CoreKind::kByte8,
     .readDelayCycles = 16,
     .clock = {.refHz = 30'500,
               .trimStepPpm = 1000,
               .divReg = 0x3039,
               .trimReg = 0x303A,
               .fineTrimReg = 0x303B,
               .divShift = 5,
               .divBits = 3,
               .divReset = 0x20},
     .module = ModuleKind::kCommand,
     .moduleBase = 0x3020,
     .program = {0x0000, 0x10000},
     .programParts = {{{0x1040, 0x3000}, {0x3200, 0x10000}}},
     .data = {0x3100, 0x3200},
     .windows = {{{.first = 0x1040, .end = 0x3000, .memory = Memory::kProgram, .base = 0x1040},
                  {.first = 0x3200, .end = 0x10000, .memory = Memory::kProgram, .base = 0x3200},
                  {.first = 0x3100, .end = 0x3200, .memory = Memory::kData, .base = 0x3100}}},
     .securityByte = 0xFF7F,
     .protectByte = 0xFF7C,
     .factory = {{{0xFF7F, 0xFE}, {0xFF6F, 0x5C}, {0xFF6E, 0x00}}},
     .watched = {{0x3030, 0x1823, 0x3039, 0x303B}},
     .times = {.program = 226, .burst = 0, .dataWord = 68, .eraseAll = 100'000, .blankCheck = 0},
     .busDivider = 2,
     .dataBytesPerWord = 1},
    // 32-bit core, 24-bit addresses: 128 KiB of flash from 0 with the byte-wide module at
    // 0xFF9820 programming longwords, the internal clock at 0xFF8039 (ICSC2, bits 7-6 divide by
    // 2^n), 0xFF803A (ICSTRM) and 0xFF803B (ICSSC, bit 0 the fine trim), the BDM and bus clock
    // half the clock source's output; NV trims at 0x3FE and 0x3FF, security byte 0x40F.
    {.name = "mcu32",
     .core = CoreKind::kLong32,
     .readDelayCycles = 16,
     .clock = {.refHz = 30'500,
               .trimStepPpm = 1000,
               .divReg = 0xFF8039,
               .trimReg = 0xFF803A,
               .fineTrimReg = 0xFF803B,
               .postDivider = 2},
     .module = ModuleKind::kByteWide,
     .moduleBase = 0xFF9820,
     .program = {0x000000, 0x20000},
     .programParts = {{{0x000000, 0x20000}, {}}},
     .data = {},
     .windows =
         {{{.first = 0x000000, .end = 0x20000, .memory = Memory::kProgram, .base = 0}, {}, {}}},
     .securityByte = 0x40F,
     .protectByte = 0x40D,
     .factory = {{{0x40F, 0xFE}, {0x3FF, 0x5C}, {0x3FE, 0x00}}},
     .watched = {{0xFF8039, 0xFF8038}},
     .times = {.program = 9, .burst = 4, .dataWord = 0, .eraseAll = 20'000, .blankCheck = 1},
     .programUnit = 4},
}};

constexpr std::string_view kDefaultPreset = "paged";

const Preset* FindPreset(std::string_view name);

// The unit a program command writes at once: a phrase of the command module's program flash,
// a data-flash word (or EEPROM byte), a byte or longword of the byte-wide module.
constexpr uint32_t UnitBytes(const Preset& p, Memory m) {
    if (p.module == ModuleKind::kByteWide) return p.programUnit;
    return m == Memory::kProgram ? 8 : p.dataBytesPerWord;
}

}  // namespace sim::bdm
