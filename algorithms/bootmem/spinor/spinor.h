// The SPI NOR layer: how every SPI NOR program reaches its chip (the SPI controller through the
// framework's SPI calls, chip selects as GPIO bits, one command per chip-select cycle, the
// status register polled by busy-reading), its power-up and power-off, the identification
// check, and the page loops they share.
#pragma once

#include <cstdint>
#include <initializer_list>

constexpr int kNorBlock = 256;
constexpr int kNorChunk = 0x100000;  // GetBuf piece of the program and verify loops
constexpr int kNorPutChunk = 0x200000;
constexpr uint32_t kNorBank = 0x1000000;  // one 16-MiB bank (segment) of a 64-MiB chip

// 1 once TargetPowerOn ran in the programs that say so; ReadId powers only while it is 0.
extern int InitDone;

// ---- Chip selects and frames ------------------------------------------------------------

// The device that CsLow, CsHigh and the frames, polls and loops below talk to: 1 (chip select
// pin 2, GPH6; the default) or 2 (pin 3, GPH7).
void NorUseDevice(int device);
void CsLow();
void CsHigh();
// Pin 2's and pin 3's chip selects, whichever device is in use (the set-up raises both).
void Cs1High();
void Cs2High();

// Chip select low, the bytes, chip select high.
void NorFrame(std::initializer_list<uint8_t> bytes);
void NorWriteEnable();
// The first byte clocked in after a one-byte command (0x05, 0x35, ...), in its own frame.
uint8_t NorReadRegister(uint8_t command);
// The address in addressBytes bytes, most significant first, inside an open frame.
void NorSendAddress(uint32_t address, int addressBytes);

// Chip select high, then the status register (0x05) read back to back until bit 0 clears;
// the 6001st busy read fails with "program out of time" and the page address.
void NorProgramWait(uint32_t pageAddress);
// Chip select low, 0x05, then a status read after every interval until bit 0 clears, with
// Progress(i, total); past the limit "Erase out of time".
void NorEraseWait(int intervalMs, int total, int limit);
// The flag status register (0x70) read until bit 7 (ready) sets, after chip select high and
// low again; intervalUs before each read (0: back to back); the 6001st read that is not ready
// fails with text and failAddress.
void NorFlagWait(int intervalUs, const char* text, uint32_t failAddress);
// Write enable, the frame 0x01 and the bytes, 100 ms.
void NorStatusWrite(std::initializer_list<uint8_t> bytes);

// ---- Power ------------------------------------------------------------------------------

// Each program's own set-up (one row of NorPowerRow, or more), which the handlers below run.
void TargetPowerOn();

// One row of the set-up table: the levels and switches of the supplies, the waits, and what
// ends it.
struct NorPowerRow {
    enum class Supply0 : uint8_t { kOff, kFirst, kAfter1 };  // supply 0 (VppLevel): when on
    Supply0 supply0 = Supply0::kOff;
    bool supply0Level = false;  // SetLevel(0, VppLevel) even while supply 0 stays off
    bool vcc2 = false;          // supply 2 at Vcc2Level (else VccLevel)
    int afterFpgaMs = 0;        // wait after SetFpgaByte4(0), 0 none
    int closingUs = 0;          // wait at the end
    bool allPinsHigh = false;   // every logical pin 0 to 7 high with SetPin, not the two selects
    bool initDone = false;      // InitDone := 1 and the console line "\t----  End init  ----"
};
// Pins 4 to 6 to the SPI controller, pins 3 and 2 as outputs.
void NorPinsSetup();
// DeviceOpen(2), mode 0, and the clock of SpeedClass (12 MHz, 5 MHz, 1 MHz; else unchanged).
void NorSpiOpen();
// Pins 4 to 6 to the SPI controller and pins 3 and 2 as outputs, the supplies, the FPGA byte,
// "/dev/spi" with the clock of SpeedClass (12 MHz, 5 MHz, 1 MHz; else unchanged), both chip
// selects high (pin 3's, then pin 2's), the closing wait.
void NorPowerOn(const NorPowerRow& row);
// Supply 1 and 2 levels to 0, supply 1 off, 20 ms (supplies 0 and 2 stay on).
void TargetPowerOff();

// ---- Identification ---------------------------------------------------------------------

// Chip select low, the head bytes, count bytes read into out, chip select high, 10 us.
void NorIdFrame(std::initializer_list<uint8_t> head, uint8_t* out, int count);
// Against IdMaker and IdDevice: the console line okLine, or "Error: read ID error mfg:%x,
// dev:%x,\n" and FailExit(0, maker, device as a signed 16-bit value).
void NorCheckId(int maker, int device, const char* okLine = "OK,Read Id ");
// The identification read that opens with 0x9F: the maker code, then the 16-bit device code
// of the next two bytes, checked as NorCheckId does.
void NorReadId16(const char* okLine = "OK,Read Id ");

// ---- Page programs ----------------------------------------------------------------------

// Pages of [start, end) from the area set with SetBufAddr, one GetBuf piece (chunk) at a time:
// per page the bytes from GetByte, the prefix frame (0xB1 of an OTP region, 0: none), write
// enable, chip select low, the opcode and the address (its low addressBytes bytes), then the
// page with SpiWrite (256 bytes a call) and wait; an all-0xFF page with skipBlank raises the
// chip select at once instead. Progress(address, progressTotal) after each page.
struct NorPages {
    uint8_t opcode;
    int addressBytes;
    uint32_t start, end;
    int progressTotal;
    int chunk = kNorChunk;
    int pageBytes = kNorBlock;
    bool skipBlank = false;
    uint8_t prefix = 0;
    void (*wait)(uint32_t pageAddress) = NorProgramWait;
};
void NorProgramPages(const NorPages& pages);

// ---- Array reads ------------------------------------------------------------------------

// Fast read (0x0B) with 3 or 4 address bytes and the dummy byte; the chip select stays low
// until NorArrayReadEnd (chip select high, 10 us).
void NorArrayReadBegin(uint32_t address, int addressBytes);
void NorArrayReadEnd();

// One pass over [start, end) of an open array read, block by block (buffer addresses; the
// buffer address was set with SetBufAddr). Verify compares with the buffer (GetBuf of chunk
// bytes every chunk bytes) and blank check with 0xFF, both failing at the first difference
// with its address; read stores the bytes and sends them in 2-MiB pieces and the rest.
// Progress(address, progressTotal) after (read: before) each block, unless progress is off.
enum class NorPass : uint8_t { kVerify, kBlankCheck, kRead };
struct NorLoop {
    uint32_t start, end;
    int progressTotal;
    int block = kNorBlock;
    int chunk = kNorChunk;
    bool progress = true;
};
void NorArrayPass(NorPass pass, const NorLoop& loop);

// The four 16-MiB banks (segments) of a 64-MiB chip: per bank SetBufAddr(b x 16 MiB, area),
// write enable, the frame 0xC5, b, 100 ms, and one pass of the bank read with 0x0B from
// address 0 (3 bytes). Bank 3 stays selected.
void NorBankWalk(NorPass pass, int area, int progressTotal);

// ---- OTP --------------------------------------------------------------------------------

// Write enable, then opcode, the 3-byte start address and count bytes (GetBuf(count), then
// GetByte) in one SpiWrite, and NorProgramWait with the start address.
void NorProgramOtp(uint8_t opcode, uint32_t start, int count);
// Inside an open read: the pieces of bytes, each stored with PutByte and sent with PutBuf.
void NorReadPieces(std::initializer_list<int> pieces);

// ---- Status registers and erase ---------------------------------------------------------

// The low byte of ParamWords[n], a status-register mask.
uint8_t NorWordMask(int n);
// Protect (clear false): NorStatusWrite of ConfigBlock[0] AND ParamWords[2] and, with two
// bytes, ConfigBlock[1] AND ParamWords[3]; Unprotect (clear true): the same with NOT of each
// mask.
void NorWriteStatusWords(bool clear, int bytes);
// Write enable, the frame 0xC7, then NorEraseWait with these arguments.
void NorChipErase(int intervalMs, int total, int limit);

// The register read with command (0x05, 0x35, 0x2B), masked, against the wanted bits of the
// ConfigBlock byte: a difference sends text and fails with FailExit(0, 0, 0).
void NorCheckRegister(uint8_t command, uint8_t mask, uint8_t wanted, const char* text);

// ---- Area 0 -----------------------------------------------------------------------------

// Area 0's loop bounds: from its start up to its length taken as the end address.
NorLoop NorArea0();
// Console line "   \n--- Program ---", TargetPowerOn, SetBufAddr(start, 0), every page of
// area 0 with opcode and addressBytes (NorProgramWait), chip select high, 10 us, console line
// "   \n--- End Program ---".
// unlock, when given, runs between TargetPowerOn and SetBufAddr.
void NorProgramArea0(uint8_t opcode, int addressBytes, int pageBytes = kNorBlock,
                     void (*unlock)() = nullptr);
// TargetPowerOn, SetBufAddr(start, 0), the array read from area 0's start with a 3-byte
// address, the pass over area 0, chip select high, 10 us.
void NorPassArea0(NorPass pass);
// Console line "   \n--- Program ---", TargetPowerOn, SetBufAddr(start, 0), write enable,
// 0xB7 (4-byte mode), then the pages of area 0 with 0x02 and 4-byte addresses; the caller
// leaves 4-byte mode.
void NorProgramArea0In4ByteMode(bool skipBlank, void (*wait)(uint32_t pageAddress));
// Console line " \n ---blank verify ---", the blank-check pass, console line
// " \n --- End Blank ---".
void NorBlankCheckArea0();

// ---- Status, configuration and security registers of the 64-MiB chips --------------------

// Protect's steps after its status write, with m := ConfigBlock[1] AND ParamWords[1]: bit 1
// of m sends the lock-down command 0x2F and bit 7 the protection-mode command 0x68, each after
// a write enable (the chips take neither without one) and followed by 100 ms.
void NorSecurityProtect();
// Unprotect's step after its status write: the frame 0x2F with ConfigBlock[1] AND NOT
// ParamWords[1], 100 ms. It has no write enable before it: on a chip that took it, 0x2F would
// set the lock-down bit for good.
void NorSecurityUnprotect();
// The status register (0x05) under ParamWords[0] against ConfigBlock[0] ("Status Register
// Error"), then the security register (0x2B) under ParamWords[1] against ConfigBlock[1]
// ("Security Register Error").
void NorCheckStatusAndSecurity();
// ConfigBlock[0] := status register AND ParamWords[0], ConfigBlock[1] := security register AND
// ParamWords[1].
void NorReadStatusAndSecurity();
