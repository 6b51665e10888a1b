// The loops of the keypad-driven modes: the standalone menus and the ATE loop.
#pragma once

// Standalone mode; never returns.
void MenuLoop();
// ATE mode; returns only when the card holds no project file.
void AteLoop();
// The order of two 32-byte name slots (strcmp), by which ATE mode numbers the projects.
int CmpName(const void* a, const void* b);
