// The SD card's password lock (the PC's sub-commands of command 50 and the keypad unlock) and
// the keypad side of the project key.
#pragma once

// Command 50 with its replies.
void SdCmd(int sub, int password);
// Keypad unlock at the start of standalone and ATE mode: 1 unlocked (and mounted), 0 the card
// stays unusable, -1 given up.
int UnlockSd();

// Asks for the key of the selected keyed project, as often as it takes: 1 accepted (PrjKeyOk
// set), -1 ESC.
int AskPrjKey();

extern int PasswordTries;   // card passwords refused at the keypad, for the life of the process
extern int PrjKeyExpected;  // the selected project's key (PrjKeyValue of its PrjKey)
