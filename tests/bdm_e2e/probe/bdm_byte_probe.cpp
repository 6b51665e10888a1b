// Drives the BDM byte engine directly, for the engines' own tests, with the 8-bit command forms.
// Each run powers the chip up into active background mode first.
//   sync F          the synthesizer at F (units of 100 kHz), the connect pulse, then the
//                   measured sync count: "count N"
//   read F A N      READ_BYTE of N bytes from address A (hex): "bytes" and each in hex
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bdm_byte_engine.h"
#include "framework/engines/bdm_byte.h"
#include "framework/framework.h"
#include "probe_power.h"

const BdmByteForm BdmBytes{.beforeFail = nullptr, .recvPauseUs = 0};

int main(int argc, char** argv) {
    if (MapHwRegs() != 1 || argc < 3) return 2;
    ProbePowerUp(std::atoi(argv[2]));
    if (ProbeSync(argv[1])) return 0;
    if (std::strcmp(argv[1], "read") == 0 && argc == 5) {
        const uint32_t at = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 16));
        std::printf("bytes");
        for (int i = 0; i < std::atoi(argv[4]); ++i) std::printf(" %02X", BdmReadByte(at + i));
        std::printf("\n");
        return 0;
    }
    return 2;
}
