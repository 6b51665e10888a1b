// The production serial number of the selected project: its record in the project file
// (SnRecord: the buffer digit, an address field, then the value as hexadecimal byte pairs) and
// its bytes in the project's buffer image, which the algorithm program writes into the chip.
#pragma once

// Reads the record: the value offset (the record position after its second blank), or 0 when
// the feature is off (not a keypad mode, SnEnable not 1, SnLen above 60), the project file
// cannot be opened, or the record is damaged (with its console line: SnLen of 0 or below, fewer
// than two blanks, a buffer digit the project has no buffer for, an address range outside
// that buffer, a value that is no byte pairs). show: the number on the LCD's SN line.
int LoadSn(int show);
// Steps the number loaded by LoadSn (valueOffset as it returned) by step and writes it into the
// record (step not 0) and into the buffer image (at most the value's bytes, from SnStart):
// 1; 0 when the feature is off, nothing is loaded or SnFormat is above 3; -1 when the stepped
// number no longer fits its bytes, refused with "#E:" and "SN OVERFLOW" on the SN line, the
// record and the buffer image left as they were.
int StepSn(int valueOffset, int step, int show);
// The selected project's serial number could not be stepped (StepSn gave -1) since the
// control program started: the number in its record has been used, so no further device may
// be programmed with it until the project is mended.
bool SnStopped();
