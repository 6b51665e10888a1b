// The tools of the standalone BUFFER menu, on buffer 0 of the open project file: CHECKSUM sums
// a byte range, shows the sum and stores it into the buffer when the project asks for that;
// DISPLAY BUFFER shows the buffer as 32-bit words and changes them in place, one hexadecimal
// digit at a time. Both need the project file open ("   NO PRJ SELECTED" otherwise).
#pragma once

#include <cstdint>

// Entry "1:CHECKSUM": the range editor, then back to the BUFFER menu after one more ESC.
void MenuChecksum();
// The range editor: start and end as 8-digit fields, opened at CsStart and CsEnd; ENTER sums
// the range (end inclusive) when it lies in buffer 0. 0 on ESC.
int SumRange();
// Sums bytes start to end of buffer 0 (32-bit wrapping, then ckt's complement or negation),
// shows "SUM:%X" and stores it at CsSaveAddr as autocs says (bit 7 store, bit 6 byte-swapped,
// low nibble 1, 2 or 4 bytes). A store that would not lie wholly inside buffer 0 is refused
// with "E:INVALID ADDR". 1.
int CalcSum(uint32_t start, uint32_t end);
// Entry "2:DISPLAY BUFFER": the word editor; ESC or ENTER leaves it.
void MenuDisplayBuffer();
// Steps data digit index (9 to 16: the word's bytes in file order, high nibble first) up
// (down 0) or down, wrapping, and shows it: the new word as a little-endian value.
uint32_t EditNibble(uint8_t (&word)[4], int index, int down);
