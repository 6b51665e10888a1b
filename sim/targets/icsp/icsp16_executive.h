// The programming executive of profile C as the chip runs it in Enhanced ICSP, played from its
// published command set (the code in executive memory is not run): 16-bit words MSB first,
// latched at rising PGC edges, the first one of a command with the opcode in bits 15..12 and
// the command's length in words in bits 11..0. Once the last word is in and the programmer has
// let go of PGD, PGD is high for the command's time, then low; then the response, each bit put
// on PGD at a rising edge, MSB first, steady through the falling edge after it, and PGD low again
// a moment after each word's last falling edge. Commands:
// - 0x5 (length 0x63): a row of 64 instructions at the address of words 2 and 3, packed three
//   words per two instructions, programmed and read back: 0x1500, 0x0002 (0x2501 when the read
//   back differs);
// - 0x2 (length 4): N instructions (word 2) from the address of words 3 and 4: 0x1200, the length
//   N x 3 / 2 + 2, the packed words (erased past program memory);
// - 0xE (length 5): blank query of the size in words 2 and 3 from the address in words 4 and 5:
//   0x1EF0 blank or 0x1E0F, then 0x0002;
// - any other: the NACK response (opcode 3).
#pragma once

#include <cstdint>
#include <vector>

#include "icsp16_nvm.h"

namespace sim::icsp16 {

class Executive {
  public:
    // failAll: every command is answered with the FAIL response.
    Executive(const Preset& preset, Nvm& nvm, Icsp16Stats& stats, Report report, bool failAll);

    // At every entry into Enhanced ICSP.
    void Reset();
    void Rising(int pgd, uint64_t ns);
    void Falling(uint64_t ns);
    // The level the programmer drives on PGD, -1 when it lets go.
    void Data(int pgd, uint64_t ns);
    // Time passed without an edge: the busy time and the hold after a word may end.
    void Advance(uint64_t ns);
    int Drive() const { return drive_; }

  private:
    enum class Phase { kReceive, kReleaseWait, kBusy, kRespond };

    void Execute(uint64_t ns);
    void ProgramRow(uint32_t address);
    void ReadInstructions(uint32_t count, uint32_t address);
    void BlankQuery(uint32_t count, uint32_t address);
    uint32_t Instruction(uint32_t address) const;
    void Violation(const std::string& what);

    const Preset& preset_;
    Nvm& nvm_;
    Icsp16Stats& stats_;
    Report report_;
    bool failAll_;

    Phase phase_ = Phase::kReceive;
    int drive_ = -1;
    std::vector<uint16_t> command_;
    uint16_t shift_ = 0;
    int bits_ = 0;
    std::vector<uint16_t> response_;
    size_t word_ = 0;
    int bitInWord_ = 0;
    uint64_t busyUntil_ = 0;
    uint64_t lowAt_ = 0;  // PGD goes low then, after a word's last bit (0: not waiting)
};

}  // namespace sim::icsp16
