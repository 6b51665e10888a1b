#include "icsp16_facts.h"

namespace sim::icsp16 {
namespace {

constexpr uint64_t kUs = 1'000, kMs = 1'000'000;

// The two families publish the same entry and command delays; the clock of the configuration-
// register family is half as fast.
constexpr WireTiming Timing(uint32_t period, uint32_t lowHigh) {
    return {.clockPeriod = period,
            .clockLow = lowHigh,
            .clockHigh = lowHigh,
            .dataSetup = 15,
            .dataHold = 15,
            .commandToOperand = 40,
            .operandToCommand = 40,
            .commandToRead = 20,
            .supplyToMclr = 100,
            .mclrToFirstClock = 25 * kMs,
            .mclrLowToKey = 40};
}

// Enhanced ICSP clocks the executive at half the rate of plain ICSP at the most.
constexpr WireTiming kEnhancedTiming{.clockPeriod = 500,
                                     .clockLow = 200,
                                     .clockHigh = 200,
                                     .dataSetup = 15,
                                     .dataHold = 15,
                                     .commandToOperand = 40,
                                     .operandToCommand = 40,
                                     .commandToRead = 20,
                                     .supplyToMclr = 100,
                                     .mclrToFirstClock = 25 * kMs,
                                     .mclrLowToKey = 40};

constexpr Protection kRegister0{
    .kind = Protection::Kind::kRegister, .reg = 0, .fromEnd = 0, .mask = 0x0E, .implemented = 0};
constexpr Protection kWord1{.kind = Protection::Kind::kWord,
                            .reg = 0,
                            .fromEnd = 1,
                            .mask = 0x2000,
                            .implemented = kErased};
// Profile C: the protection word, the third instruction from the end, keeps bits 5, 4, 1 and 0;
// bits 1 and 0 both set leave the code readable.
constexpr Protection kProtectionWord{.kind = Protection::Kind::kWord,
                                     .reg = 0,
                                     .fromEnd = 3,
                                     .mask = 0x0003,
                                     .implemented = 0x000033};

// Row programming 2 ms and chip erase 400 ms as the configuration-word family publishes them; a
// word and a configuration register are given the row's time, and the configuration-register
// family the same figures.
constexpr BusyTimes kFlash{.row = 2 * kMs,
                           .word = 2 * kMs,
                           .configRegister = 2 * kMs,
                           .bulkErase = 400 * kMs,
                           .pair = 2 * kMs};
// The parts with the kept word: no published erase time at hand; one well inside the 2000 polls
// without waits that their program gives it.
constexpr BusyTimes kQuickErase{.row = 2 * kMs,
                                .word = 2 * kMs,
                                .configRegister = 2 * kMs,
                                .bulkErase = 60 * kMs,
                                .pair = 2 * kMs};
// Profile C: a double word takes about 48 us and the erase of program memory 200 ms; the
// executive programs a row as 32 double words, reads out of the flash at once and checks a whole
// chip for blank in a few ms.
constexpr BusyTimes kDoubleWordFlash{.row = 32 * 48 * kUs,
                                     .word = 48 * kUs,
                                     .configRegister = 48 * kUs,
                                     .bulkErase = 200 * kMs,
                                     .pair = 48 * kUs};
constexpr ExecutiveTimes kExecutive{
    .row = 32 * 48 * kUs + 20 * kUs, .read = 50 * kUs, .blank = 5 * kMs};
constexpr ExecutiveTimes kNoExecutive{.row = 0, .read = 0, .blank = 0};

constexpr Preset A(std::string_view name, uint32_t instructions, uint16_t id) {
    return {.name = name,
            .profile = &kProfileA,
            .tblpag = 0x32,
            .instructions = instructions,
            .configRegisters = 19,
            .protection = kRegister0,
            .deviceId = id,
            .revision = 0x3001,
            .keptWordAddress = 0,
            .keptWordValue = 0,
            .executive = 0,
            .busy = kFlash,
            .executiveTimes = kNoExecutive};
}

constexpr Preset B(std::string_view name, uint16_t tblpag, uint32_t instructions, uint16_t id) {
    const bool kept = tblpag == 0x32;
    return {.name = name,
            .profile = &kProfileB,
            .tblpag = tblpag,
            .instructions = instructions,
            .configRegisters = 0,
            .protection = kWord1,
            .deviceId = id,
            .revision = 0x3002,
            .keptWordAddress = kept ? 0x8007FEu : 0u,
            .keptWordValue = kept ? 0xFFC35Au : 0u,
            .executive = 0,
            .busy = kept ? kQuickErase : kFlash,
            .executiveTimes = kNoExecutive};
}

constexpr Preset C(std::string_view name, uint32_t instructions, uint16_t id) {
    return {.name = name,
            .profile = &kProfileC,
            .tblpag = 0x54,
            .instructions = instructions,
            .configRegisters = 0,
            .protection = kProtectionWord,
            .deviceId = id,
            .revision = 0x3003,
            .keptWordAddress = 0,
            .keptWordValue = 0,
            .executive = 2048,
            .busy = kDoubleWordFlash,
            .executiveTimes = kExecutive};
}

constexpr std::array<Preset, 13> kPresets{{
    A("a-87552", 87552, 0x1A06),
    A("a-44032", 44032, 0x1A05),
    A("a-22016", 22016, 0x1A03),
    B("b54-87552", 0x54, 87552, 0x2B02),
    B("b54-44032", 0x54, 44032, 0x2B00),
    B("b54-22016", 0x54, 22016, 0x2B01),
    B("b32-44032", 0x32, 44032, 0x3C05),
    B("b32-32768", 0x32, 32768, 0x3C04),
    B("b32-5632", 0x32, 5632, 0x3C00),
    C("c-44032", 44032, 0x4D07),
    C("c-11264", 11264, 0x4D05),
    C("c-22528", 22528, 0x4D06),
    C("c-88064", 88064, 0x4D08),
}};

}  // namespace

const Profile kProfileA{
    .name = "A",
    .nvmcon = 0x760,
    .visi = 0x784,
    .nvmadr = 0,
    .nvmadru = 0,
    .nvmkey = 0,
    .latchPage = 0,
    .codes = {{{0x4001, NvmOp::kRow},
               {0x4000, NvmOp::kConfigRegister},
               {0x404F, NvmOp::kBulkErase}}},
    .bulkEraseNeedsTableWrite = false,
    .configRegisterBase = 0xF80000,
    .rowInstructions = 64,
    .timing = Timing(200, 80),
    .enhanced = Timing(200, 80),
};

const Profile kProfileB{
    .name = "B",
    .nvmcon = 0x760,
    .visi = 0x784,
    .nvmadr = 0,
    .nvmadru = 0,
    .nvmkey = 0,
    .latchPage = 0,
    .codes = {{{0x4001, NvmOp::kRow}, {0x4003, NvmOp::kWord}, {0x404F, NvmOp::kBulkErase}}},
    .bulkEraseNeedsTableWrite = true,
    .configRegisterBase = 0,
    .rowInstructions = 64,
    .timing = Timing(100, 40),
    .enhanced = Timing(100, 40),
};

const Profile kProfileC{
    .name = "C",
    .nvmcon = 0x728,
    .visi = 0xF88,
    .nvmadr = 0x72A,
    .nvmadru = 0x72C,
    .nvmkey = 0x72E,
    .latchPage = 0xFA,
    .codes = {{{0x4001, NvmOp::kPair}, {0x400D, NvmOp::kBulkErase}, {0, NvmOp::kNone}}},
    .bulkEraseNeedsTableWrite = false,
    .configRegisterBase = 0,
    .rowInstructions = 64,
    .timing = Timing(200, 80),
    .enhanced = kEnhancedTiming,
};

const Preset* FindPreset(std::string_view name) {
    for (const Preset& p : kPresets)
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace sim::icsp16
