// The project selection of the standalone menus and the last-project file "/tmp/mmc/sysusr"
// ("PN:%s\n" with the name as listed), which reselects the project at the next start.
#pragma once

// ENTER on "2:SELECT PROJECT": lists the card's projects, selects one (its key asked for when
// it has one) and writes its current serial number into its buffer image; returns to the top
// menu.
void MenuSelectPrj();
// The start of the menus: the project named in the last-project file is selected again,
// unless it has a key.
void ReselectLastPrj();
