// The SD card's password lock: the PC's sub-commands (command 50) and the keypad unlock.
#pragma once

// Command 50 with its replies.
void SdCmd(int sub, int password);
// Keypad unlock at the start of standalone and ATE mode: 1 unlocked (and mounted), 0 the card
// stays unusable, -1 given up.
int UnlockSd();

extern int PasswordTries;
