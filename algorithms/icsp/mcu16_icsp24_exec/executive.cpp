// The executive over plain ICSP: ProgExcutive writes the program's executive image into executive
// memory from 0x800000, ReadExcutive reads it back into data area 1, and ReadId writes it when
// the device ID is not the expected one.
#include <cstdio>

#include "exec.h"
#include "executive_image.h"
#include "framework/framework.h"
#include "icsp16_wire.h"
#include "icsp24_stream.h"
#include "icsp24_words.h"
#include "keyed.h"
#include "target_power_off.h"

using namespace icsp24;
using namespace keyed;

namespace {

constexpr uint32_t kExecutiveStart = 0x800000;
constexpr int kCells = sizeof kExecutiveImage / 2;
constexpr int kCellsPerPair = 8;
constexpr int kExecutiveBytes = 0x2000;  // 2048 instructions in the buffer
constexpr int kReadBlock = 0x1000;

uint8_t Cell(int k) {
    return kExecutiveImage[2 * k];  // each 16-bit cell holds one byte in its low byte
}

}  // namespace

void ProgExcutive() {
    IcspOpen();
    ResetR3();
    IcspSix(MovLit(kLatchPage, 12));
    IcspSix(kMovW12Tblpag);
    uint32_t address = kExecutiveStart;
    for (int k = 0; k < kCells; k += kCellsPerPair) {
        if (k % (64 * kCellsPerPair) == 0) Progress(k, kCells);
        const Pair pair{.low0 = static_cast<uint16_t>(Cell(k) | Cell(k + 1) << 8),
                        .upper0 = Cell(k + 2),
                        .low1 = static_cast<uint16_t>(Cell(k + 4) | Cell(k + 5) << 8),
                        .upper1 = Cell(k + 6)};
        WritePairStream(pair, address, true);
        PollNvmcon({.delayMs = 0, .padded = true}, "Programxecutive Error.");
        address += 4;
    }
    TargetPowerOff();
}

void ReadExcutive() {
    IcspOpen();
    SetBufAddr(0, 1);
    ResetR3();
    IcspSix(MovLit(kExecutivePage, 0));
    IcspSix(kMovW0Tblpag54);
    IcspSix(MovLit(0, 6));
    DoneBytes = 0;
    while (DoneBytes < kExecutiveBytes) {
        Progress(DoneBytes, CodeEnd);
        for (int group = 0; group < kReadBlock / kGroupBytes; ++group) {
            for (const auto& instruction : ReadGroup(kMovW0Visi)) {
                PutHalf(instruction[0] | instruction[1] << 8);
                PutHalf(instruction[2]);
            }
        }
        PutBuf(kReadBlock);
        DoneBytes += kReadBlock;
    }
    TargetPowerOff();
}

// A wrong device ID is taken for a chip without the executive: it is written, and the operation
// still succeeds.
void ReadId() {
    IcspOpen();
    const uint16_t id = ReadIdWord();
    TargetPowerOff();
    if (id != IdDevice) ProgExcutive();
    std::printf("OK,Read Id ");
}
