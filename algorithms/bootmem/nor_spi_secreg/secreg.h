// The handlers of nor_spi_secreg, nor_spi_otp and nor_spi_idselect: SPI NOR flash with 3-byte
// addresses, 0x02 page programs and one or two status registers, with (the first two) a
// one-time-programmable area in buffer area 1. Each program's variant says how it differs.
#pragma once

#include "spinor.h"

struct SecRegVariant {
    NorPowerRow power;
    // ReadId by ParamWords[0]: 0x9F with the device code in the third byte (0), 0x9F with a
    // 16-bit device code (1), 0xAB with the maker code only (2); else the first form always.
    bool idForms = false;
    // Area 1 is the secured OTP region: entered with 0xB1, programmed with 0x02, read with
    // 0x0B in blocks of 64 bytes and left with 0xC1. Else the security registers: 0x42 and
    // 0x4B, 65 bytes.
    bool securedOtp = false;
    // Program, BlankCheck and Read leave the chip powered, and Read sends no ConfigBlock.
    bool keepsPower = false;
    // One status register, masked with ParamWords[3] (else SR1 under ParamWords[2] and, with
    // ParamWords[1] = 1, SR2 under ParamWords[3]).
    bool statusInWord3 = false;
    // Erase polls every 20 ms up to 10000 reads (else every 1 ms up to 200000).
    bool quickErasePoll = false;
    // Protect's and Unprotect's second byte masked with ParamWords[3] (else ParamBytes[1]).
    bool sr2MaskInWord3 = false;
};
extern const SecRegVariant Variant;

void Program_otp();
void Read_otp();
void Verify_otp();
void BlankCheck_otp();
