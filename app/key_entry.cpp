#include "key_entry.h"

#include <cstdlib>

#include "app_state.h"
#include "framework/lcd.h"
#include "panel.h"

namespace {

void DrawEntry(const char* heading, const EntryDigits& digits) {
    LcdClear();
    Show(0, heading);
    Show(64, " PLEASE INPUT KEY:");
    Show(20, digits);
    // Writing left of the first digit leaves the controller's cursor on it.
    LcdPutc(19, ' ');
    LcdCmd(kLcdCursorOn);
}

char Stepped(char digit, bool up) {
    if (up) return digit == '9' ? '0' : char(digit + 1);
    return digit == '0' ? '9' : char(digit - 1);
}

}  // namespace

int EnterDigits(const char* heading, EntryDigits& digits) {
    DrawEntry(heading, digits);
    for (int index = 0;;) {
        const int key = GetKey();
        if (key == kKeyRight && index < kEntryDigits - 1) {
            ++index;
            LcdCmd(kLcdCursorRight);
        } else if (key == kKeyLeft && index > 0) {
            --index;
            LcdCmd(kLcdCursorLeft);
        } else if (key == kKeyUp || key == kKeyDown) {
            digits[index] = Stepped(digits[index], key == kKeyUp);
            LcdPutc(20 + index, digits[index]);
            LcdPutc(19 + index, index == 0 ? ' ' : digits[index - 1]);
        } else if (key == kKeyEsc) {
            LcdCmd(kLcdCursorOff);
            return -1;
        } else if (key == kKeyEnter) {
            return 1;
        }
    }
}

int DigitsValue(const EntryDigits& digits) {
    return std::atoi(digits);
}
