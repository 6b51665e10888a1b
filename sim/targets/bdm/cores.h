// The BDM command decoders of the cores: the host's bytes in, memory accesses on the chip,
// and the data a read command shifts out.
#pragma once

#include <cstdint>
#include <memory>

#include "chip.h"

namespace sim::bdm {

struct Reply {
    int bits = 0;  // 0: the command reads nothing
    uint32_t value = 0;
};

class CoreDecoder {
  public:
    virtual ~CoreDecoder() = default;
    // The next byte from the host, at the moment its last bit ended.
    virtual Reply Byte(uint8_t byte, uint64_t ns) = 0;
    // A sync request ends the command in progress.
    virtual void Abort() = 0;
    // Reset or power loss at ns: what ended before it is done, the rest is lost.
    virtual void Reset(uint64_t) { Abort(); }
};

std::unique_ptr<CoreDecoder> MakeCore(Chip& chip, Counts& counts);

}  // namespace sim::bdm
