// pld_isp: programmable logic devices over their 4-wire ISP port (SDI pin 4, SCLK pin 5, MODE
// pin 6, SDO pin 0), a state machine moved by MODE: 5-bit instructions, a one-hot row
// address, rows shifted in and out as two halves of C fuses. The device's identification
// fields give the supply level and the erase and programming times. Area 0 holds one fuse
// per byte: row 0 first, each row as its first half and then its second, R x 2 x C bytes.
#pragma once

#include <cstdint>

struct PldIspVariant {
    // Read the compact 32-bit identification fields when R + C is 142.
    bool compactIdAt142;
};
extern const PldIspVariant IspVariant;  // defined by each program

// Rows R and fuses per half row C from ParamWords; FatalExit, before the target is touched,
// for a geometry the row address or the buffer cannot hold.
struct IspGeometry {
    int rows, halfRow;
    // R x 2 x C: every transfer of area 0 moves what the shifts take, two halves of C fuses a
    // row (R x C would leave half the rows unfetched and unreturned).
    int areaBytes;
};
IspGeometry ReadGeometry();

// What IspReadDeviceId found (the last read in this process).
struct IspDeviceId {
    uint32_t fields[7];
    uint32_t maker, device;  // 0 in the compact layout
    int eraseMs, programMs;
};
extern IspDeviceId DeviceId;

// Line routines (isp_lines.cpp).
void IspClock();
void IspStateChange();
void IspShiftInstruction(uint32_t code);
void IspSelectRow(int row);
void IspProgramRow(uint32_t code);
// 'r' Read (PutByte), 'v' Verify (against the next GetByte), 'b' BlankCheck (1 expected).
// False after a failure whose FailExit returned (the AUTO blank-check retry).
bool IspReadRow(uint32_t code, char check);
void TargetPowerOn();
void IspReadDeviceId();
void IspBulkErase();

// Handlers.
void ReadId();
void Program();
void Read();
void Verify();
void Erase();
void BlankCheck();
void Security();
