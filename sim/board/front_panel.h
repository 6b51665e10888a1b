// The LCD (an HD44780 with 128 bytes of display memory, 20x4 visible) and the keypad, as
// operations on the shared board state, used by the node models and by PC-side tools.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "board_state.h"

namespace sim {

constexpr int kLcdColumns = 20, kLcdLines = 4;
constexpr int kLcdLineStart[kLcdLines] = {0, 64, 20, 84};
constexpr int kNoKey = 63;

// The driver's control codes: 1 clear, 2 set the position, 4 write a character, 5 an
// HD44780 instruction byte. Returns the driver's result (0, or -1 for an unknown code).
int LcdControl(LcdState& lcd, unsigned long code, unsigned long arg);
void LcdInstruction(LcdState& lcd, uint8_t instruction);
// The four lines as a person reads them (blank when the display is switched off).
std::array<std::string, kLcdLines> LcdLines(const LcdState& lcd);

// Key reads by the program (control code 1): queued presses first, each delivered once and
// followed by one read of "no key" so that menus see the release; then a key held for a
// time; else 63.
int KeyRead(KeyState& key);
// A press of code that is delivered to exactly one read.
bool KeyQueue(KeyState& key, int code);
// Presses queued and not yet read.
size_t KeysQueued(KeyState& key);
// code held for holdMs of real time from now (0 releases).
void KeyHold(KeyState& key, int code, int holdMs);

}  // namespace sim
