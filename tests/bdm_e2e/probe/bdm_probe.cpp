// Drives the BDM bit engine directly, for the engines' own tests, with the 16-bit command
// forms (PROBE_WORD_BUS true) or the 8-bit ones. Each run powers the chip up into active
// background mode first.
//   sync F          the synthesizer at F (units of 100 kHz), the connect pulse, then the
//                   measured sync count: "count N"
//   echo F D V      the synthesizer at F and a bit delay of D us: WRITE_BYTE 0x2000 := V, then
//                   READ_WORD 0x2000: "word W" (16-bit forms)
//   read F D A N    READ_BYTE of N bytes from address A (hex): "bytes" and each in hex
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bdm_bit_engine.h"
#include "framework/engines/bdm_bit.h"
#include "framework/framework.h"
#include "probe_power.h"

const BdmLinkForm BdmForm{.wordBus = PROBE_WORD_BUS, .readWordPause = false, .recvBitPause = false};

int main(int argc, char** argv) {
    if (MapHwRegs() != 1 || argc < 3) return 2;
    ProbePowerUp(std::atoi(argv[2]));
    if (ProbeSync(argv[1])) return 0;
    if (std::strcmp(argv[1], "read") == 0 && argc == 6) {
        BdmBitDelay = std::atoi(argv[3]);
        const uint32_t at = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 16));
        std::printf("bytes");
        for (int i = 0; i < std::atoi(argv[5]); ++i) std::printf(" %02X", BdmReadMem(at + i));
        std::printf("\n");
        return 0;
    }
    if (std::strcmp(argv[1], "echo") == 0 && argc == 5) {
        BdmBitDelay = std::atoi(argv[3]);
        BdmWriteMem(0x2000, std::atoi(argv[4]));
        std::printf("word %04X\n", BdmReadWord(0x2000));
        return 0;
    }
    return 2;
}
