// The FPGA image "SWIM": its engine bytes in the GBankAddr window and the target lines it
// works with. The algorithm side (mcu8_swim) and the simulated engine both use this map.
//
// The engine sends one SWIM bit at the target's low speed when line 4 falls with the bit in
// byte 0 (22 SWIM clocks, timed from the target clock synthesizer), and raises line 2 when the
// bit is out. It watches the line for the target's answers: byte 8 is 0 after each host bit,
// 1 once the target acknowledged, 10 or more once a data frame of the target's is in (byte 9
// holds its byte). During activation byte 1 drives the line directly.
#pragma once

#include <cstdint>

namespace swim_engine {

constexpr uint32_t kBitOut = 0;     // write: the bit the next strobe sends (0 or 1)
constexpr uint32_t kLineLevel = 1;  // write: line level during activation (1 released)
constexpr uint32_t kRxStatus = 8;   // read: receive status
constexpr uint32_t kRxByte = 9;     // read: the byte of the last frame from the target

constexpr uint8_t kRxAcked = 1;     // status once the target acknowledged a host frame
constexpr uint8_t kRxFrameIn = 10;  // status from which a target data frame is in

// Logical target pins (framework/pins.h) and the port lines behind them.
constexpr unsigned kStrobePin = 4;  // GPG6: falling edge sends byte 0
constexpr int kStrobeGpgBit = 6;
constexpr unsigned kBitDonePin = 2;  // GPH6: 1 once the bit is out
constexpr int kBitDoneGphBit = 6;
constexpr uint32_t kBitDoneMask = 1u << kBitDoneGphBit;
constexpr unsigned kHoldPinA = 6, kHoldPinB = 7;  // held low through power-up and activation

}  // namespace swim_engine
