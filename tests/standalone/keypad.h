// The standalone side of a board under test: its start in standalone mode, key presses that
// wait until the control program has read them, LCD rows, and the projects the tests put on
// the card (shell scripts in place of a program; the SPI NOR program is in nor_chip.h).
#pragma once

#include <string>
#include <vector>

#include "board_fixture.h"
#include "nor_chip.h"
#include "prjbuild.h"

namespace e2e {

enum KeyCode : int { kEnter = 31, kEsc = 47, kLeft = 55, kRight = 59, kUp = 61, kDown = 62 };

constexpr char kTop[] = "  SELECT OPERATION";

// text padded with blanks to the 20 columns of an LCD line.
std::string Row(const std::string& text);
// The RUN screen's result line: index, name and the outcome at column 13.
std::string ResultRow(int index, const std::string& name, const std::string& outcome);

// Starts app and chooses standalone mode with a key press; false when the top menu does not
// show (a locked card shows its password entry instead: then wait for what it shows).
bool StartStandalone(Board& board, bool expectTop = true);
// Presses each key and waits until the control program has read it.
void Press(Board& board, const std::vector<int>& keys);
// Enters digits in the six-digit entry that shows from (the field as last entered), then ENTER.
void EnterKey(Board& board, std::string from, const std::string& digits);
// Line n of the LCD once it reads text, padded to 20 columns (as it reads after 3 s otherwise).
std::string Lcd(Board& board, int n, const std::string& text);

// A shell script in place of the program; it writes its arguments to "/tmp/args" first.
prjbuild::Project ScriptProject(const std::string& body,
                                const std::string& opNames = "First,Second");
// The project on the card as file name (its name on the card, as given).
void PutProject(Board& board, const std::string& name, const prjbuild::Project& project);

}  // namespace e2e
