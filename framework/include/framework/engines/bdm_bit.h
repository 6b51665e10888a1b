// The FPGA image "BDMBIT": its engine bytes in the GBankAddr window and the target lines it
// works with. The bit-engine BDM programs and the simulated engine both use this map; the
// byte engine ("BDMBYTE", bdm_byte.h) shares the wire control, the sync measurement and the
// lines.
//
// The engine drives the background wire (BKGD) with bit cells of 16 periods of the target
// clock synthesizer: a falling edge of line 4 sends byte 0's bit, a low level of line 5 runs
// one receive cell (line 1 rises when it is over, with the bit on line 0; line 5 high lowers
// line 1 again). A receive that follows a send starts no sooner than 150 synthesizer clocks
// after the last sent cell, the read delay of the target's memory commands. While line 6 is
// low the wire is byte 1's (0 low, 1 released). Byte 3 := 1 sends a sync request and latches
// the length of the target's answer, in synthesizer clocks, in bytes 4 (low) and 5 (high); 0
// when no answer came.
#pragma once

#include <cstdint>

namespace engine::bdm {

constexpr uint32_t kBitOut = 0;         // write: the bit the next send strobe sends (0 or 1)
constexpr uint32_t kWireLevel = 1;      // write: the wire while line 6 is low (0 low, 1 released)
constexpr uint32_t kSyncStart = 3;      // write: 1 sends a sync request and measures, 0 stops
constexpr uint32_t kSyncCountLow = 4;   // read: the measured answer, low byte
constexpr uint32_t kSyncCountHigh = 5;  // read: high byte

// Bit cells and waits, in periods of the synthesizer clock.
constexpr int kCellClocks = 16;
constexpr int kReadDelayClocks = 150;
constexpr int kSyncRequestClocks = 2048;

// Logical target pins (framework/pins.h) and the port lines behind them.
constexpr unsigned kBitInPin = 0;  // GPH5: the received bit
constexpr unsigned kReadyPin = 1;  // GPH4: 1 once a receive cell is over
constexpr unsigned kLowPin = 3;    // GPH7: held low
constexpr unsigned kSendPin = 4;   // GPG6: falling edge sends byte 0's bit
constexpr unsigned kRecvPin = 5;   // GPG5: low runs a receive cell
constexpr unsigned kHandPin = 6;   // GPG7: low hands the wire to byte 1
constexpr unsigned kResetPin = 7;  // GPG2: the target's reset line (low holds it in reset)
constexpr int kBitInGphBit = 5, kReadyGphBit = 4;
constexpr int kSendGpgBit = 6, kRecvGpgBit = 5, kHandGpgBit = 7, kResetGpgBit = 2;

}  // namespace engine::bdm
