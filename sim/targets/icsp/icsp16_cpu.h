// The part of the 16-bit CPU that ICSP programming streams use, decoded by the instruction
// fields: MOV (literal to W, file register to W and back), CLR, BSET of a file-register bit,
// GOTO with its second word, NOP, and the table reads and writes in their addressing modes. W0
// to W15 are data addresses 0 to 0x1F beside TBLPAG, NVMCON, VISI and (profile C) NVMADR,
// NVMADRU and the write-only NVMKEY. As with SIX on the chips, a
// table access takes a second cycle, and a third when its pointer was written by the instruction
// just before: the words that supply those cycles must be NOPs. Any other instruction, data
// address or a word sent too early breaks the rules: it is reported and not executed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "icsp16_nvm.h"

namespace sim::icsp16 {

class Cpu {
  public:
    Cpu(const Preset& preset, Nvm& nvm, Icsp16Stats& stats, Report report);

    // The state ICSP entry starts from.
    void Reset();
    // One word of SIX at ns; false when it broke a rule.
    bool Six(uint32_t word, uint64_t ns);
    uint16_t Visi() const { return visi_; }
    uint16_t W(int n) const { return w_[n]; }
    uint8_t Tblpag() const { return tblpag_; }

  private:
    bool Execute(uint32_t word, uint64_t ns);
    bool Violation(const std::string& what);
    // Effective address of an indirect mode (1 [Wn], 2 [Wn--], 3 [Wn++], 4 [--Wn], 5 [++Wn]).
    std::optional<uint16_t> Indirect(int mode, int reg, int width);
    std::optional<uint16_t> Load(uint16_t address, int width, uint64_t ns);
    bool Store(uint16_t address, int width, uint16_t value, uint64_t ns);
    std::optional<uint8_t> LoadByte(uint16_t address, uint64_t ns);
    // NVMADR or NVMADRU when the address is one of their bytes, else nullptr.
    uint16_t* AddressRegister(uint16_t address);
    bool StoreByte(uint16_t address, uint8_t value, uint64_t ns);
    // A destination of mode and register: Wn itself (mode 0) or data memory.
    bool Put(int mode, int reg, int width, uint16_t value, uint64_t ns);
    bool TableRead(uint32_t word, uint64_t ns);
    bool TableWrite(uint32_t word, uint64_t ns);
    bool Stalls(int mode, int reg) const { return mode != 0 && (writtenW_ >> reg & 1); }

    const Preset& preset_;
    Nvm& nvm_;
    Icsp16Stats& stats_;
    Report report_;
    std::array<uint16_t, 16> w_{};
    uint8_t tblpag_ = 0;
    uint16_t visi_ = 0;
    int nopsOwed_ = 0;         // cycles of the last instruction still to be clocked by NOPs
    bool secondWord_ = false;  // the next word is GOTO's second
    uint16_t writtenW_ = 0;    // W registers the last instruction wrote
    uint16_t writing_ = 0;     // those the current one writes
};

}  // namespace sim::icsp16
