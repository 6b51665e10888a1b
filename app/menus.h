// The standalone menu system: the menu tables, the top menu's loop and the SETTING, BUFFER and
// MASS PRODUCTION submenus with the READ OPTION setting. MenuLoop (modes.h) is its entry.
#pragma once

// One entry: its text on line 3 and what ENTER on it does.
struct MenuItem {
    char Text[20];
    void (*Action)();
};

// Fills the menu tables.
void BuildMenu();
void MenuSetting();
void MenuReadOption();
void MenuBuffer();
void MenuMassProduction();
