// What the 8-bit ICSP chip model knows of the chips, from their published programming documents:
// the two families (profiles: word width, address map, commands, write latches, how Begin
// Programming ends, the wire minimums) and the chips (presets: sizes, device ID, the
// configuration-word bits that protect the memories, the high-voltage minimum and the busy
// times), selected by the board description's "target.preset".
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace sim::icsp8 {

// Minimums of the wire, in ns; the chip takes a bit as the clock falls.
struct WireTiming {
    uint32_t clockHigh;
    uint32_t clockLow;
    uint32_t dataSetup;      // data steady before the falling edge
    uint32_t dataHold;       // data steady after it
    uint32_t commandToData;  // a command's last falling edge to its frame's first rising one
    uint32_t toNextCommand;  // the last falling edge of a command or frame to the next command
    uint32_t entryHold;      // program mode entered (VPP and VDD) to the first rising edge
};

enum class Frame : uint8_t { kNone, kWrite, kRead };

struct CommandInfo {
    uint8_t code;
    Frame frame;
};

struct Profile {
    std::string_view name;
    int wordBits;
    uint16_t erased;  // a word of all ones
    // The address counter: where program mode starts it, and how far it counts before wrapping
    // (within program space, and within configuration space from configBase).
    uint16_t start;
    uint16_t counterMask;
    uint16_t configBase;   // Load Configuration's target; 0: the family has none
    uint8_t latchWords;    // program-memory write latches of one row
    bool internallyTimed;  // Begin Programming ends by itself; else at End Programming
    uint16_t eepromBytes;
    std::array<CommandInfo, 10> commands;  // code 0xFF: unused entry
    WireTiming timing;
};

// 14-bit words: Load Configuration to 0x2000 (IDs 0x2000-0x2003, device ID 0x2006,
// configuration words 0x2007 and 0x2008), rows of 8 latches, a 256-byte EEPROM. 12-bit words:
// the configuration word at 0xFFF where the counter starts, four user IDs after program memory,
// Begin and End Programming.
extern const Profile kProfile14;
extern const Profile kProfile12;

struct BusyTimes {         // ns
    uint64_t programRow;   // an internally timed Begin Programming of program memory
    uint64_t configWord;   // of a word in configuration space
    uint64_t eepromByte;   // of an EEPROM byte (erase and write)
    uint64_t bulkErase;    // either bulk erase
    uint64_t programHold;  // externally timed: Begin to End Programming at the least
};

struct Preset {
    std::string_view name;
    const Profile* profile;
    uint32_t words;     // program memory
    uint16_t deviceId;  // 14-bit: at 0x2006
    // Bits of the configuration word (14-bit: word 1 at 0x2007) that protect program memory and
    // the EEPROM while any of them reads 0.
    uint16_t codeProtect;
    uint16_t dataProtect;
    double vppMinimum;  // volts on VPP for program mode
    BusyTimes busy;
};

std::span<const Preset> Presets();
const Preset* FindPreset(std::string_view name);
constexpr std::string_view kDefaultPreset = "m14-2k";

// Addresses of the 14-bit family's configuration space.
constexpr uint16_t kIdFirst = 0x2000, kDeviceIdAddress = 0x2006, kConfigWord1 = 0x2007,
                   kConfigWord2 = 0x2008;
// The 12-bit family's configuration word.
constexpr uint16_t kConfigWord12 = 0xFFF;
// An EEPROM byte n as "target.badword" names it.
constexpr uint32_t kEepromFaultBase = 0x2100;

}  // namespace sim::icsp8
