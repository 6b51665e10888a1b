// The test board with the 16-bit ICSP chip in its socket, one of the 16-bit ICSP programs to run
// on it, and the chip's memory, counters and breach report as a test sets and inspects them.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "icsp16_facts.h"
#include "icsp16_nvm.h"
#include "job_param.h"
#include "test_board.h"

using RunResult = ProgramResult;

struct IcspProgram {
    const char* name;
    const char* path;
};
inline void PrintTo(const IcspProgram* p, std::ostream* os) {
    *os << p->name;
}
const IcspProgram& Cfgreg();
const IcspProgram& CfgregLite();
const IcspProgram& Cfgword256k();
const IcspProgram& Cfgword128k();
const IcspProgram& Exec();
const IcspProgram& Plain();

// Operation numbers of the programs' shared operation table.
enum IcspOp : int {
    kOpReadId = 1,
    kOpProgram,
    kOpRead,
    kOpVerify,
    kOpBlankCheck,
    kOpErase,
    kOpSecurity,
    kOpProgExcutive,  // mcu16_icsp24_exec only
    kOpReadExcutive,
};

// The parameter block: supplies, the expected device ID, ParamWords and the AUTO sequence.
ParamBlock IcspParam(uint16_t deviceId, std::array<int32_t, 4> words, const char* autoSeq = "");

// The buffer image of n instructions (4 bytes each, the pad byte random too).
Bytes InstructionImage(uint32_t instructions, unsigned seed);
// The image as the chip holds it: pad bytes 0.
Bytes WithoutPads(Bytes image);
// n erased instructions as Read returns them: FF FF FF 00 each.
Bytes ErasedImage(uint32_t instructions);

class IcspBoard : public TestBoard {
  public:
    // extra: further board description lines ("target.fault = wr-stuck", ...); trace: the lines
    // every program run records (TraceOf its pid).
    IcspBoard(const IcspProgram& program, const std::string& preset, const std::string& extra = "",
              const std::vector<std::string>& trace = {});

    const sim::icsp16::Preset& Chip() const { return preset_; }

    // Runs op with the parameter block written first; the PC's buffer is image (0xFF past it).
    RunResult Run(int op, const ParamBlock& param, const Bytes& image = {},
                  const std::string& tags = "_m1_") const;
    // The same from the project file "job.prj" on the card (mode 10, read data written back):
    // the parameter block and image as its buffer.
    RunResult RunFromFile(int op, const ParamBlock& param, const Bytes& image) const;
    // The project's buffer as the last RunFromFile left it.
    Bytes ProjectBuffer() const;

    // Program memory as the chip holds it (4 bytes per instruction, pad 0).
    Bytes Memory() const;
    void SetMemory(const Bytes& image) const;
    // Executive memory the same way.
    Bytes Executive() const;
    void SetExecutive(const Bytes& image) const;
    uint8_t Config(int i) const;
    void SetConfig(int i, uint8_t value) const;
    uint32_t KeptWord() const;
    sim::icsp16::Icsp16Stats Stats() const;
    // The model's report of every breach of the published rules (one line each).
    std::string Breaches() const;

  private:
    RunResult RunOp(int op, const PcData& pcData, const std::string& tags) const;
    template <typename Edit>
    void EditStore(Edit edit) const;
    Bytes StoreImage() const;

    const IcspProgram& program_;
    const sim::icsp16::Preset& preset_;
};
