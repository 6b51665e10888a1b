// The SoC port directions at start-up and the memory-bus timing of the FPGA banks.
#include <initializer_list>

#include "framework/bringup.h"
#include "framework/windows.h"

namespace {

// A CON register holds two bits per line: 00 input, 01 output.
constexpr uint32_t ConMask(int line) {
    return 3u << (2 * line);
}
constexpr uint32_t ConOutput(int line) {
    return 1u << (2 * line);
}

void SetOutputs(uint32_t con, std::initializer_list<int> lines) {
    uint32_t v = GIObaseAddr.Read32(con);
    for (int line : lines) v = (v & ~ConMask(line)) | ConOutput(line);
    GIObaseAddr.Write32(con, v);
}

void SetInputs(uint32_t con, std::initializer_list<int> lines) {
    uint32_t v = GIObaseAddr.Read32(con);
    for (int line : lines) v &= ~ConMask(line);
    GIObaseAddr.Write32(con, v);
}

}  // namespace

void InitGpio() {
    using namespace regs;
    SetOutputs(GPBCON, {0, 1, 2});  // supply DAC
    SetOutputs(GPBCON, {3, 4});     // clock-synthesizer bus
    SetOutputs(GPDCON, {4, 5});     // supply switches
    SetInputs(GPDCON, {3});
    SetOutputs(GPHCON, {8, 9, 10});  // LEDs
    SetInputs(GPCCON, {4});
    GIObaseAddr.Write32(GPDCON, GIObaseAddr.Read32(GPDCON) & 0x0000FFFFu);  // GPD8-15 inputs
    SetOutputs(GPECON, {14, 15});                                           // position lines
    // GPEUP: a cleared bit enables the pull-up.
    GIObaseAddr.Write32(GPEUP, GIObaseAddr.Read32(GPEUP) & ~((1u << 14) | (1u << 15)));
    GIObaseAddr.Write32(GPEDAT, GIObaseAddr.Read32(GPEDAT) & ~((1u << 14) | (1u << 15)));
}

void InitBusTiming() {
    using namespace regs;
    uint32_t bw = GMemCtlAddr.Read32(BWSCON);
    bw &= ~(0x7u << 4);  // bank 1: 8-bit data bus
    bw &= ~(0xFu << 12);
    bw |= 1u << 12;  // bank 3: 16-bit data bus
    GMemCtlAddr.Write32(BWSCON, bw);
    GMemCtlAddr.Write32(BANKCON1, 0x940);
    GMemCtlAddr.Write32(BANKCON3, 0xA50);
}
