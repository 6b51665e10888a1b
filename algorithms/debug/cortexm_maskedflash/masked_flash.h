// The Cortex-M flash programs whose flash starts at address 0 and whose target traffic runs
// with the board's timer interrupt masked: the keyed-command controller at 0x4000F800 and the
// direct-write controller at 0x40020000. They share their power-on (its differences as data),
// the start of their connect, and Read, Verify and BlankCheck in 1 KiB blocks of any length;
// each program adds its connect, Program and Erase. Their TargetPowerOff is the ROM-IAP
// program's (iap_power.h).
#pragma once

#include <cstdint>

#include "cortexm_flash.h"

struct MaskedFlashVariant {
    int fpgaByte4;            // SetFpgaByte4 at power-on
    int resetLineAtStart;     // engine byte 6 before the supplies come up (0 holds the reset)
    bool vpp;                 // supply 0 switched on after VCC
    int settleMs;             // after the supplies
    bool releaseAfterSettle;  // the reset released after settleMs, then 50 ms more
    bool maskBlankCheck;      // BlankCheck under the interrupt mask too
};
extern const MaskedFlashVariant FlashVariant;  // defined by each program

// TargetPowerOn of both programs, by FlashVariant.
void MaskedPowerOn();

// The main flash from 0: Program's range in 4 KiB blocks; the other handlers' of any length.
FlashArea ProgramRange();
FlashArea ReadRange(bool masked);

// Handlers both programs share (ReadId is the layer's).
void Read();
void Verify();
void BlankCheck();
