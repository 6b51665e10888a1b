// Drives the BDM bit engine directly, for the engine's own tests. Each run powers the chip up
// into active background mode first.
//   sync F          the synthesizer at F (units of 100 kHz), the connect pulse, then the
//                   measured sync count: "count N"
//   echo F D V      the synthesizer at F and a bit delay of D us: WRITE_BYTE 0x2000 := V, then
//                   READ_WORD 0x2000: "word W"
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bdm_bit_engine.h"
#include "framework/engines/bdm_bit.h"
#include "framework/framework.h"
#include "target_pin_modes.h"

const BdmLinkForm BdmForm{.wordBus = true, .readWordPause = false, .recvBitPause = false};

namespace {

void PowerUp() {
    SetTargetPinModes();
    SetLevel(1, 50);
    BdmLinesBeforePower();
    PowerSwitch(1, 1);
    DelayMs(10);
    SetPin(engine::bdm::kResetPin);
    DelayMs(1);
    SetPin(engine::bdm::kHandPin);
    DelayMs(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (MapHwRegs() != 1 || argc < 3) return 2;
    PowerUp();
    SetFreq(std::atoi(argv[2]));
    if (std::strcmp(argv[1], "sync") == 0) {
        BdmConnectPulse(10000);
        std::printf("count %d\n", BdmMeasureSync(2000));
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
