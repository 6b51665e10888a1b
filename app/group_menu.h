// The standalone PROJECT GROUP screen: the card's group files, and the run of a group, which
// runs every member's AUTO at its position and shows the positions that failed.
#pragma once

// Entry "6:PROJECT GROUP"; returns to the top menu.
void MenuPrjGroup();
// Runs the group of the group file name: every member selected and run in file order (option
// 0: up to the first that does not succeed), then "FAIL:" with the failed positions 1 to 9
// and the fail LED, or "ALL OK!" and the pass LED, on line 4. A member that cannot be selected
// is not run and counts as failed.
void RunGroup(const char* name);
