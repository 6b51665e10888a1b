// The test board with the 8-bit ICSP chip in its socket, mcu8_icsp14 or mcu8_icsp12 to run on it,
// and the chip's memories, counters and breach report as a test sets and inspects them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "icsp8_chip.h"
#include "job_param.h"
#include "test_board.h"

using RunResult = ProgramResult;

struct Icsp8Program {
    const char* name;
    const char* path;
};
const Icsp8Program& Icsp14();
const Icsp8Program& Icsp12();

// Operation numbers of both programs' table.
enum Icsp8Op : int {
    kOpProgram = 1,
    kOpRead,
    kOpVerify,
    kOpBlankCheck,
    kOpErase,
    kOpProtect,
};

// The parameter block: VPP at 13 V, ParamWords[0] (14-bit size), ParamWords[1] (mode),
// ParamBytes[0] (12-bit size), the AUTO sequence.
ParamBlock Icsp8Param(int size, int mode = 0, const char* autoSeq = "");

constexpr size_t kEepromAt = 0x1E000;
// The PC's buffer of the 14-bit program: words (low byte first) from 0, EEPROM bytes at 0x1E000
// (value, 0), 0xFF elsewhere.
Bytes Icsp14Buffer(const std::vector<uint16_t>& words, const std::vector<uint8_t>& eeprom);
// Random words of a width.
std::vector<uint16_t> RandomWords(size_t n, int bits, unsigned seed);

class Icsp8Board : public TestBoard {
  public:
    Icsp8Board(const Icsp8Program& program, const std::string& preset,
               const std::string& extra = "", const std::vector<std::string>& trace = {});

    const sim::icsp8::Preset& Chip() const { return preset_; }

    RunResult Run(int op, const ParamBlock& param, const Bytes& buffer = {}) const;
    // From the project file "job.prj" on the card (mode 10, read data written back).
    RunResult RunFromFile(int op, const ParamBlock& param, const Bytes& buffer) const;

    std::vector<uint16_t> Words() const;
    void SetWords(const std::vector<uint16_t>& words) const;
    // The configuration space's 16 words (14-bit: 0x2000 on; 12-bit: user IDs, the
    // configuration word last).
    std::array<uint16_t, 16> Config() const;
    void SetConfig(size_t cell, uint16_t value) const;
    std::vector<uint8_t> Eeprom() const;
    void SetEeprom(const std::vector<uint8_t>& bytes) const;
    sim::icsp8::Icsp8Stats Stats() const;
    std::string Breaches() const;

  private:
    template <typename Edit>
    void EditStore(Edit edit) const;
    Bytes StoreImage() const;

    const Icsp8Program& program_;
    const sim::icsp8::Preset& preset_;
};
