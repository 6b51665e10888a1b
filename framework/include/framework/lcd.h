// LCD services: text at a display position (line starts 0, 64, 20, 84), clear, hex byte, and
// in-place case changes.
#pragma once

#include <cstdint>

void LcdWrite(int position, const char* text, int length);
int LcdClear();
void LcdHex(int position, uint8_t value);
void LcdText(int position, const char* text);
char* StrUpper(char* text);
char* StrLower(char* text);
