// Masking of the board interrupts that would disturb timing-critical target traffic: the timer
// interrupt (INTMSK bit 0x4000) always, and in the LAN work modes 4 and 5 external interrupts 8
// to 23 (bit 0x20) as well.
#pragma once

#include <cstdint>

// The INTMSK bits masked in the current work mode.
uint32_t TargetInterruptBits();
// Sets those bits of INTMSK; the other bits stay.
void MaskTargetInterrupts();
// Clears those bits of INTMSK; the other bits stay.
void UnmaskTargetInterrupts();

// Masks for its lifetime. FailExit ends the process without unwinding, so a failing exchange
// leaves the bits set; the control program clears them after every job.
class TargetInterruptMask {
  public:
    TargetInterruptMask() { MaskTargetInterrupts(); }
    ~TargetInterruptMask() { UnmaskTargetInterrupts(); }
    TargetInterruptMask(const TargetInterruptMask&) = delete;
    TargetInterruptMask& operator=(const TargetInterruptMask&) = delete;
};
