// What the 16-bit ICSP chip model knows of the chips, from their published flash programming
// documents: the families' data-space registers, flash-controller operations, row size and
// wire timing (profiles), and the chips themselves (presets: size, configuration, protection, IDs,
// executive memory and busy times), selected by the board description's "target.preset".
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

// kPair: two instructions at NVMADRU:NVMADR from the two write latches.
enum class NvmOp : uint8_t { kNone, kRow, kWord, kConfigRegister, kBulkErase, kPair };

// An NVMCON value (write enable included, WR clear) and the operation WR then starts.
struct NvmCode {
    uint16_t nvmcon;
    NvmOp op;
};

struct Profile {
    std::string_view name;
    uint16_t nvmcon;  // data addresses
    uint16_t visi;
    // The flash address registers a pair write takes its target from, and the key register whose
    // writes 0x55, 0xAA must come right before WR is set; 0: the family has none.
    uint16_t nvmadr, nvmadru, nvmkey;
    uint8_t latchPage;  // table page of the write latches; 0: they sit at the addresses written
    std::array<NvmCode, 3> codes;
    bool bulkEraseNeedsTableWrite;  // a table write after NVMCON was set selects the erase
    uint32_t configRegisterBase;    // byte-wide configuration registers, 0: none
    uint32_t rowInstructions;
    WireTiming timing;
    WireTiming enhanced;  // Enhanced ICSP with the programming executive (profile C)
};

// Profile A: configuration registers at 0xF80000. Profile B: configuration words at the end of
// program memory. Profile C: double-word writes at NVMADRU:NVMADR behind the NVMKEY unlock,
// configuration words and a protection word at the end of program memory, executive memory and
// Enhanced ICSP.
extern const Profile kProfileA;
extern const Profile kProfileB;
extern const Profile kProfileC;

// What makes program memory read 0 until a bulk erase: bits of a configuration register, or of
// a word at the end of program memory, of which one reads 0.
struct Protection {
    enum class Kind : uint8_t { kRegister, kWord };
    Kind kind;
    uint8_t reg;       // kRegister: the register
    uint32_t fromEnd;  // kWord: the word's place from the end of program memory (1: the last)
    uint32_t mask;
    uint32_t implemented;  // kWord: the bits the word keeps; the others read 1
};

struct BusyTimes {  // ns the write bit stays set
    uint64_t row;
    uint64_t word;
    uint64_t configRegister;
    uint64_t bulkErase;
    uint64_t pair;
};

// ns the programming executive keeps PGD high for a command before its answer.
struct ExecutiveTimes {
    uint64_t row;    // a row of 64 instructions programmed and verified
    uint64_t read;   // a read command
    uint64_t blank;  // the blank query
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
    uint32_t executive;  // instructions of executive memory at kExecutiveBase, 0: none
    BusyTimes busy;
    ExecutiveTimes executiveTimes;
};

const Preset* FindPreset(std::string_view name);
constexpr std::string_view kDefaultPreset = "a-87552";

constexpr uint32_t kDeviceIdAddress = 0xFF0000;
constexpr uint32_t kExecutiveBase = 0x800000;
constexpr uint32_t kErased = 0xFFFFFF;
constexpr uint32_t kExecutiveKey = 0x4D434850;  // Enhanced ICSP

}  // namespace sim::icsp16
