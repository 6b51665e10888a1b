#include "icsp16_facts.h"

namespace sim::icsp16 {
namespace {

constexpr uint64_t kMs = 1'000'000;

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

constexpr Protection kRegister0{.kind = Protection::Kind::kRegister, .reg = 0, .mask = 0x0E};
constexpr Protection kWord1{.kind = Protection::Kind::kConfigWord1, .reg = 0, .mask = 0x2000};

// Row programming 2 ms and chip erase 400 ms as the configuration-word family publishes them; a
// word and a configuration register are given the row's time, and the configuration-register
// family the same figures.
constexpr BusyTimes kFlash{
    .row = 2 * kMs, .word = 2 * kMs, .configRegister = 2 * kMs, .bulkErase = 400 * kMs};
// The parts with the kept word: no published erase time at hand; one well inside the 2000 polls
// without waits that their program gives it.
constexpr BusyTimes kQuickErase{
    .row = 2 * kMs, .word = 2 * kMs, .configRegister = 2 * kMs, .bulkErase = 60 * kMs};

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
            .busy = kFlash};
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
            .busy = kept ? kQuickErase : kFlash};
}

constexpr std::array<Preset, 9> kPresets{{
    A("a-87552", 87552, 0x1A06),
    A("a-44032", 44032, 0x1A05),
    A("a-22016", 22016, 0x1A03),
    B("b54-87552", 0x54, 87552, 0x2B02),
    B("b54-44032", 0x54, 44032, 0x2B00),
    B("b54-22016", 0x54, 22016, 0x2B01),
    B("b32-44032", 0x32, 44032, 0x3C05),
    B("b32-32768", 0x32, 32768, 0x3C04),
    B("b32-5632", 0x32, 5632, 0x3C00),
}};

}  // namespace

const Profile kProfileA{
    .name = "A",
    .nvmcon = 0x760,
    .visi = 0x784,
    .codes = {{{0x4001, NvmOp::kRow},
               {0x4000, NvmOp::kConfigRegister},
               {0x404F, NvmOp::kBulkErase}}},
    .bulkEraseNeedsTableWrite = false,
    .configRegisterBase = 0xF80000,
    .rowInstructions = 64,
    .timing = Timing(200, 80),
};

const Profile kProfileB{
    .name = "B",
    .nvmcon = 0x760,
    .visi = 0x784,
    .codes = {{{0x4001, NvmOp::kRow}, {0x4003, NvmOp::kWord}, {0x404F, NvmOp::kBulkErase}}},
    .bulkEraseNeedsTableWrite = true,
    .configRegisterBase = 0,
    .rowInstructions = 64,
    .timing = Timing(100, 40),
};

const Preset* FindPreset(std::string_view name) {
    for (const Preset& p : kPresets)
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace sim::icsp16
