// The 8-bit background-debug programs on the bit engine: flash (and EEPROM) written byte by
// byte through the byte-wide flash module at 0x1820, the internal clock's trim searched and
// stored by Erase. mcu8_bdm_eeprom and mcu8_bdm_linear share this code; each states its
// differences as its Mcu8Variant.
#pragma once

#include <cstdint>

#include "bdm_handlers.h"

// Target registers.
constexpr uint32_t kSopt1 = 0x1802, kFcdiv = 0x1820, kFcnfg = 0x1823, kFprot = 0x1824;
constexpr uint32_t kFstat = 0x1825, kFcmd = 0x1826;
constexpr uint32_t kNvFtrim = 0xFFAE, kNvIcsTrim = 0xFFAF, kNvOpt = 0xFFBF;
constexpr uint8_t kBlankCheck = 0x05, kByteProgram = 0x20, kBurstProgram = 0x25;
constexpr uint8_t kMassErase = 0x41;

struct Mcu8Variant {
    bool eeprom;          // EEPROM halves and two flash ranges (else one range from word 0)
    int bitDelayAdd;      // bit delay := 160 / f + bitDelayAdd
    bool icsAtConnect;    // the factory trim read, ICSC2 from SpeedClass, a second BdmSync
    bool clockSetUp;      // every handler runs the clock set-up after the connect
    int powerOffWaitUs;   // the first wait of TargetPowerOff
    int groupBytes;       // the flash walk's group, with the interrupt masked and a Progress
    bool programFprot;    // Program's set-up writes FPROT (else SOPT1)
    int programEndMs;     // the wait before the power-down at the end of Program
    int freqByte;         // ConfigBlock's first byte of the wanted frequency (16 bits, LE)
    bool searchFirst;     // Erase runs the trim search before its connect, always
    int trimWaitUs;       // after the trim byte's program
    bool eraseFstatRead;  // Erase reads FSTAT once at its end
    int (*trimSearch)();  // the trim to store
};
extern const Mcu8Variant Variant;  // defined by each program

// Working values (connect.cpp).
extern int FlashDivider;
extern int FactoryTrim;  // read at connect (icsAtConnect)

// The address of the stored trim: 0xFFAF, or 0xFF00 + ParamBytes byte 0 (linear).
uint32_t TrimAddress();

void TargetPowerOn();
void BdmSync();
void ClockSetUp();
void TargetPowerOff(int failed);
// TargetPowerOn, and the clock set-up where the variant has one.
void Connect();

int IcsTrimSearch();
int LinearTrimSearch();
