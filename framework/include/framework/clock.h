// The target clock synthesizer: a PLL clock chip at bus address 0x65 on a two-wire bus that the
// framework bit-bangs on GPB3 (SDA) and GPB4 (SCL). SetFreq takes the output divider and the
// PLL setting from FreqTable (framework/freq_table.h) and writes them into its registers.
#pragma once

#include <cstdint>

#include "framework/freq_table.h"

// 1, or -1 when the frequency (units of 100 kHz, 1 to 995) cannot be made or the synthesizer
// does not answer.
int SetFreq(int frequency);
void ClkBusInit();
int ClkSetFreq(int16_t frequency);
// The last entry of low..high whose Freq does not exceed frequency (0 below the first).
int ClkFindEntry(int frequency, int low, int high);
// Register writes and reads: -1 when the synthesizer does not acknowledge.
int ClkSetDivider(int divider);
int ClkSetPll(int n, int r, int q, int p, int vcoMhz);
int ClkRegWrite(int reg, int value);
int ClkRegRead(int reg);  // the byte, or -1

// Bus primitives.
void ClkI2cStart();
void ClkI2cStop();
void ClkI2cWriteByte(int byte);
int ClkI2cReadByte();
int ClkI2cWaitAck();  // 0 acknowledged, -1 no acknowledge within the poll limit
void ClkI2cEnd();
void ClkRegCmd(int reg);
// The VCO range code of a VCO frequency in MHz.
int ClkVcoRange(int vcoMhz);
