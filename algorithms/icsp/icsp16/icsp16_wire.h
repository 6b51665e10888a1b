// The 16-bit ICSP wire layer: the target's supplies and lines, the 32-bit entry key and the two
// ICSP commands every 16-bit program is built from: SIX (execute one 24-bit instruction on the
// target CPU) and REGOUT (read the 16-bit VISI register).
//
// One source makes two forms. The untimed form clocks PGC as fast as a GPIO read-modify-write
// goes; the timed form holds PGC high and low for HalfBitUs around each sending edge (the 16 data
// bits of REGOUT are always read at full speed). A program links one of them.
//
// Lines (logical target pins): 3 MCLR (GPH7), 4 PGC (GPG6), 5 PGD (GPG5), 7 the direction of the
// PGD buffer (GPG2: set, the programmer drives PGD), driven as icsp_port.h says.
#pragma once

#include <cstdint>
#include <span>

// 1 once the first IcspOpen of the process set the supply levels.
extern int SuppliesSet;
// Timed form: half period of PGC in microseconds.
extern uint8_t HalfBitUs;
// Offset of the last buffer byte of program memory for the device size.
extern int CodeEnd;

// What each program adds to the common steps of IcspOpen; defined by each program as
// IcspTables.
struct IcspOpenTable {
    int sizeWord;  // the ParamWords entry that indexes sizes
    // CodeEnd by size index; a negative entry: no size has that index.
    std::span<const int> sizes;
    // VPP (channel 0) too: its level at the first open, switched on 10 ms after VCC.
    bool vpp;
    std::span<const uint8_t> halfBitUs;  // timed form: HalfBitUs by SpeedClass
    bool levelsEveryOpen;                // the supply levels at every open, not the first only
    // Timed form: the entry's own MCLR pulse (10 ms low, 200 us high, 10 ms low, the key with
    // every edge held HalfBitUs, 60 ms with MCLR high) in place of the 20 ms one.
    bool pulsedEntry;
};
extern const IcspOpenTable IcspTables;

// True when ParamWords[sizeWord] names a size of the table.
bool IcspSizeListed();
// The common steps of every connection: supply levels, lines, supplies on, FPGA byte 4, and
// HalfBitUs and CodeEnd from the tables (an index not in them leaves the value as it was).
void IcspConnect();
// IcspConnect, then ICSP entered with the key 0x4D434851 and the five extra clocks the first SIX
// needs.
void IcspOpen();
// The MCLR pulse and the 32-bit key k0..k3, each byte most significant bit first; MCLR is high
// again at the end, long enough for the first clock.
void IcspEnterKey(uint8_t k0, uint8_t k1, uint8_t k2, uint8_t k3);
// SIX with a 24-bit instruction word: command 0000, then the word least significant bit first.
void IcspSix(uint32_t word);
// REGOUT: command 0001, eight idle clocks, then the 16 bits of VISI, least significant first.
// PGD stays an input and the direction line clear until the next SIX.
uint16_t IcspRegout();

// The pieces of SIX: the command with PGD an output and the direction line set, then the word.
void IcspSixHeader();
void IcspSend24(uint32_t word);
// Timed form only: n clocks of a half period HalfBitUs each way.
void IcspTimedClock(int n);
