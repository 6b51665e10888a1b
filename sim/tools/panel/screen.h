// The front panel as text: the 20x4 LCD in a frame, the three LEDs, the supplies and the input
// lines of outside equipment (socket sensor, ATE lines), and the keys a terminal sends, mapped
// to the board's key codes.
#pragma once

#include <optional>
#include <string>

#include "pcpeer.h"

namespace panel {

// The whole panel, lines joined with '\n'.
std::string Render(const pcpeer::Peer& board);

// The key code of a key name (ENTER, ESC, LEFT, RIGHT, UP, DOWN; any case).
std::optional<int> KeyByName(const std::string& name);

// The key code of the bytes a terminal sends for one key press ("\r", "\x1b", "\x1b[A", ...).
std::optional<int> KeyBySequence(const std::string& bytes);

}  // namespace panel
