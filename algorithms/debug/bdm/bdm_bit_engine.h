// The BDM bit engine (FPGA image "BDMBIT", framework/engines/bdm_bit.h), shared by the 16-bit
// and the 8-bit background-debug programs: bytes out bit by bit with the send strobe, 16 or 8
// bits in with the receive strobe and the ready line, the memory commands in the 16-bit forms
// (WRITE_BYTE and READ_BYTE with a data word whose byte lanes follow the address, WRITE_WORD,
// READ_WORD) and the 8-bit forms, the connect pulse and the sync measurement.
//
// In the AUTO blank-check retry FailExit returns: a wait whose FailExit returned sets
// BdmFailed, and the wire does nothing more until the next BdmLinkStart.
#pragma once

#include <cstdint>

// What differs between the programs on the engine, stated by each program.
struct BdmLinkForm {
    bool wordBus;        // the 16-bit command forms (else the 8-bit ones)
    bool readWordPause;  // DelayUs(bit delay) between READ_WORD's address and its data
    bool recvBitPause;   // DelayUs(bit delay) after each received bit
};
extern const BdmLinkForm BdmForm;  // defined by each program

// Working values: the send strobe's length in microseconds, set from the measured clock.
extern int BdmBitDelay;
extern int BdmFailed;

// A new connection: the wire works again.
void BdmLinkStart();
// FailExit(a, b, c); when it returns (the AUTO blank-check retry) the wire stops.
void BdmFail(int32_t a, int b, int c);

void BdmSendBits(int byte);
uint16_t BdmRecvBits16();
uint8_t BdmRecvBits8();

void BdmWriteMem(uint32_t address, int value);
uint8_t BdmReadMem(uint32_t address);
void BdmWriteWord(uint32_t address, int value);
uint16_t BdmReadWord(uint32_t address);

// DelayMs for whole milliseconds, else DelayUs.
void BdmWait(int us);

// The connect pulse: the wire handed to engine byte 1 and held low for lowUs.
void BdmConnectPulse(int lowUs);
// The sync measurement: a sync request, waitUs for the answer, then the answer's length in
// synthesizer clocks (0 when none came).
int BdmMeasureSync(int waitUs);

// The lines at power-up, before the supplies come on: lines 6, 7 and 3 low (the wire handed
// to byte 1 and driven low, the target in reset), the strobes high, engine byte 1 := 0.
void BdmLinesBeforePower();

// A bounded trim search: every trim value is tried at most once, and the trim must stay
// within 0-255.
class TrimTrials {
  public:
    // False when value was tried before or lies outside 0-255; else it counts as tried.
    bool Take(int value);

  private:
    uint32_t tried_[8] = {};
};
