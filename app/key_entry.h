// The keypad entry of a six-digit number (the SD card password, the project key): the heading
// on line 1, " PLEASE INPUT KEY:" on line 2 and the digits on line 3 with the cursor on one.
#pragma once

constexpr int kEntryDigits = 6;
using EntryDigits = char[kEntryDigits + 1];

// Draws the entry afresh with digits as they are (the last entry, "000000" at first) and the
// cursor on the first digit, then reads keys: LEFT and RIGHT move along the digits, UP and DOWN
// step the one under the cursor ('9' and '0' wrap). 1 on ENTER, digits holding the entry and
// the cursor still on; -1 on ESC, the cursor off.
int EnterDigits(const char* heading, EntryDigits& digits);
// The number the digits give.
int DigitsValue(const EntryDigits& digits);
