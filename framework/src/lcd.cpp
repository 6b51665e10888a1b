// LCD services over "/dev/lcd": one character per driver call at an explicit position.
#include "framework/lcd.h"

#include <cstdio>
#include <cstring>

#include "framework/driver.h"
#include "framework/pins.h"
#include "framework/windows.h"

namespace {

constexpr unsigned long kLcdClear = 1, kLcdPosition = 2, kLcdChar = 4;
constexpr int kCharSettleSteps = 600;
constexpr int kClearSettleSteps = 10;
constexpr int kLineWidth = 20;

// The LAN board has no LCD, and the tester's DLL mode shows nothing.
bool LcdSilent() {
    return WorkMode == 300 || HwVersion == 2;
}

void PutChars(int position, const char* text, int length) {
    for (int i = 0; i < length; ++i) {
        plat::Ioctl(LcdFd, kLcdPosition, static_cast<unsigned long>(position + i));
        SpinWait(kCharSettleSteps);
        plat::Ioctl(LcdFd, kLcdChar, static_cast<unsigned char>(text[i]));
        SpinWait(kCharSettleSteps);
    }
}

}  // namespace

void LcdWrite(int position, const char* text, int length) {
    if (LcdSilent() || text == nullptr) return;
    PutChars(position, text, length);
}

int LcdClear() {
    if (WorkMode == 300) return 0;
    SpinWait(kClearSettleSteps);
    const int result = plat::Ioctl(LcdFd, kLcdClear, 0);
    SpinWait(kClearSettleSteps);
    return result;
}

void LcdHex(int position, uint8_t value) {
    if (LcdSilent()) return;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", value);
    PutChars(position, digits, 2);
}

void LcdText(int position, const char* text) {
    if (LcdSilent() || text == nullptr) return;
    char line[kLineWidth + 1] = {};
    std::strncpy(line, text, kLineWidth);
    StrUpper(line);
    PutChars(position, line, static_cast<int>(std::strlen(line)));
}

char* StrUpper(char* text) {
    for (char* p = text; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    return text;
}

char* StrLower(char* text) {
    for (char* p = text; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    return text;
}
