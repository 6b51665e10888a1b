// What the 16-bit ICSP chip model knows of the chips, from their published flash programming
// documents: the families' data-space registers, flash-controller operations, row size and
// wire timing (profiles), and the chips themselves (presets: size, configuration, protection, IDs
// and busy times), selected by the board description's "target.preset".
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sim::icsp16 {

// Minimums of the ICSP wire, in ns.
struct WireTiming {
    uint32_t clockPeriod;       // P1, rising edge to rising edge
    uint32_t clockLow;          // P1A
    uint32_t clockHigh;         // P1B
    uint32_t dataSetup;         // P2, PGD steady before the latching edge
    uint32_t dataHold;          // P3, PGD steady after it
    uint32_t commandToOperand;  // P4, last command clock to the first operand clock
    uint32_t operandToCommand;  // P4A, last operand clock to the next command
    uint32_t commandToRead;     // P5, last idle clock of REGOUT to the first data clock
    uint32_t supplyToMclr;      // P6, VDD up to MCLR rising after the key
    uint64_t mclrToFirstClock;  // P7, MCLR rising after the key to the first clock
    uint32_t mclrLowToKey;      // P18, MCLR falling to the first key clock
};

enum class NvmOp : uint8_t { kNone, kRow, kWord, kConfigRegister, kBulkErase };

// An NVMCON value (write enable included, WR clear) and the operation WR then starts.
struct NvmCode {
    uint16_t nvmcon;
    NvmOp op;
};

struct Profile {
    std::string_view name;
    uint16_t nvmcon;  // data addresses
    uint16_t visi;
    std::array<NvmCode, 3> codes;
    bool bulkEraseNeedsTableWrite;  // a table write after NVMCON was set selects the erase
    uint32_t configRegisterBase;    // byte-wide configuration registers, 0: none
    uint32_t rowInstructions;
    WireTiming timing;
};

// Profile A: configuration registers at 0xF80000. Profile B: configuration words at the end of
// program memory.
extern const Profile kProfileA;
extern const Profile kProfileB;

// What makes program memory read 0 until a bulk erase: bits of a configuration register, or of
// configuration word 1 (the last instruction), of which one reads 0.
struct Protection {
    enum class Kind : uint8_t { kRegister, kConfigWord1 };
    Kind kind;
    uint8_t reg;
    uint32_t mask;
};

struct BusyTimes {  // ns the write bit stays set
    uint64_t row;
    uint64_t word;
    uint64_t configRegister;
    uint64_t bulkErase;
};

struct Preset {
    std::string_view name;
    const Profile* profile;
    uint16_t tblpag;        // data address of TBLPAG
    uint32_t instructions;  // program memory (configuration words included)
    uint8_t configRegisters;
    Protection protection;
    uint16_t deviceId;  // at 0xFF0000
    uint16_t revision;  // at 0xFF0002
    // A word outside program memory that a bulk erase clears (0: none) and its factory value.
    uint32_t keptWordAddress;
    uint32_t keptWordValue;
    BusyTimes busy;
};

const Preset* FindPreset(std::string_view name);
constexpr std::string_view kDefaultPreset = "a-87552";

constexpr uint32_t kDeviceIdAddress = 0xFF0000;
constexpr uint32_t kErased = 0xFFFFFF;

}  // namespace sim::icsp16
