// The flash modules of the BDM chips, behind one interface: the command-register module of
// the 16-bit parts and the byte-wide module of the 8-bit parts, each written from the
// published register descriptions of such modules. Their times run on the flash clock, the
// bus clock through the module's divider; a command started before the divider was written
// is refused with the access error.
#pragma once

#include <cstdint>
#include <memory>

#include "clock.h"
#include "counts.h"
#include "flash_store.h"

namespace sim::bdm {

struct ModuleEnv {
    const Preset& preset;
    FlashStore& store;
    const TargetClock& clock;
    Counts& counts;
    bool stuck = false;  // fault: a command that starts never ends
};

class FlashModule {
  public:
    virtual ~FlashModule() = default;
    // True for addresses of the module's registers.
    virtual bool Owns(uint32_t local) const = 0;
    virtual uint8_t Read(uint32_t local, uint64_t ns) = 0;
    virtual void Write(uint32_t local, uint8_t value, uint64_t ns) = 0;
    // A write of the core into a memory (global address): the byte-wide module's first step
    // of a command; the command module ignores it.
    virtual void ArrayWrite(Memory m, uint32_t global, uint8_t value, uint64_t ns) = 0;
    // Reset at ns: a command that ended before it is done, one in progress is lost.
    virtual void Reset(uint64_t ns) = 0;
    // Power lost at ns: the same.
    virtual void PowerDown(uint64_t ns) = 0;

  protected:
    explicit FlashModule(const ModuleEnv& env) : env_(env) {}
    // The flash clock (Hz) the divider makes of the bus clock.
    uint64_t DurationNs(uint32_t cycles, double fclkHz) const;
    void CountAccessError() { ++env_.counts.accessErrors; }
    ModuleEnv env_;
};

// The flash clock a byte-wide module's divider (FCDIV: bits 5-0, bit 6 a further 8) makes.
double ByteWideFclkHz(double busHz, uint8_t divider);

std::unique_ptr<FlashModule> MakeCommandModule(const ModuleEnv& env);
std::unique_ptr<FlashModule> MakeByteWideModule(const ModuleEnv& env);

}  // namespace sim::bdm
