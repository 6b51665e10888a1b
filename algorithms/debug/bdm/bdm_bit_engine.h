// The BDM bit engine (FPGA image "BDMBIT", framework/engines/bdm_bit.h), shared by the 16-bit
// and the 8-bit background-debug programs: bytes out bit by bit with the send strobe, 16 or 8
// bits in with the receive strobe and the ready line, the memory commands in the 16-bit forms
// (WRITE_BYTE and READ_BYTE with a data word whose byte lanes follow the address, WRITE_WORD,
// READ_WORD) and the 8-bit forms. The connect pulse and the sync measurement: bdm_wire.h.
#pragma once

#include <cstdint>

#include "bdm_wire.h"

// What differs between the programs on the engine, stated by each program.
struct BdmLinkForm {
    bool wordBus;        // the 16-bit command forms (else the 8-bit ones)
    bool readWordPause;  // DelayUs(bit delay) between READ_WORD's address and its data
    bool recvBitPause;   // DelayUs(bit delay) after each received bit
};
extern const BdmLinkForm BdmForm;  // defined by each program

// Working value: the send strobe's length in microseconds, set from the measured clock.
extern int BdmBitDelay;

void BdmSendBits(int byte);
uint16_t BdmRecvBits16();
uint8_t BdmRecvBits8();

void BdmWriteMem(uint32_t address, int value);
uint8_t BdmReadMem(uint32_t address);
void BdmWriteWord(uint32_t address, int value);
uint16_t BdmReadWord(uint32_t address);
