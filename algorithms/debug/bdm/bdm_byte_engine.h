// The BDM byte engine (FPGA image "BDMBYTE", framework/engines/bdm_byte.h), shared by the
// byte-engine programs: a byte out with one strobe, waited for on engine byte 6, a byte in with
// eight receive strobes, each waited for on the ready line. What the connect and the sync
// measurement need: bdm_wire.h.
#pragma once

#include <cstdint>

#include "bdm_wire.h"

// What differs between the programs on the engine, stated by each program.
struct BdmByteForm {
    void (*beforeFail)();  // run before FailExit when a byte does not go or come (none: null)
    int recvPauseUs;       // DelayUs after each receive strobe (0: none)
};
extern const BdmByteForm BdmBytes;  // defined by each program

void BdmSendByte(int value);
uint8_t BdmRecvByte();
// The 8-bit cores' memory commands through the byte engine.
void BdmWriteByte(uint32_t address, int value);
uint8_t BdmReadByte(uint32_t address);
