// mcu16_icsp24_plain: the 16-bit family of keyed.h over plain ICSP only (no executive), on the
// timed wire layer; the data operations follow the device size (ParamWords[2]: 1, 3, 5 or 6).
// The configuration area is the last eight instructions of the image, the protection word the
// sixth of them.
#pragma once

#include "icsp16_wire.h"

// Buffer offset of the current block: the first argument of BlankCheck and Verify failures.
extern int DoneBytes;

// A size index not in the size table ends the operation here, before the chip is touched.
void RequireListedSize();

inline int ProtectionWordAt() {
    return CodeEnd - 11;
}
inline int ConfigAreaAt() {
    return CodeEnd - 31;
}

// Read's closing step on its open connection: the configuration words and the last four words of
// executive memory into the ConfigBlock, which goes to the PC, then power off.
void ReadConfig();
