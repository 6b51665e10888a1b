// What the standalone runs (the RUN screen and the production AUTO run) share: the outcome on
// the LCD, the production count written back into the project file, and the two ends of the
// control program, on a card that has gone and on a project whose count has run out.
#pragma once

#include "job.h"

// At position 33: " OK", " CANCEL", " FAIL" (line 4 then holds the 16 characters after the
// failure line's first ':', up to its newline) or " SYSER".
void ShowRunOutcome(const JobResult& result);
// The card has gone from the slot.
bool CardGone();
// Lowers a positive CountLeft by one and shows "LEFT:%d" on line 4.
void CountDown();
// Writes the PrjInfo back at offset 40 of the project file, which is closed afterwards; skipped
// when the file cannot be opened (the count then lives in memory only).
void WriteCount();
// When the selected project's serial number could not be stepped (SnStopped): its production
// has stopped, shown as "PRJ STOP:SN OVERFLOW" on line 4 with a console line, and true.
bool ProductionStopped();
// "NO SD!" on line 4; the control program ends with status 0.
[[noreturn]] void EndNoSd();
// "PRJ LOCK" on line 4; the control program ends with status 0.
[[noreturn]] void EndPrjLock();
