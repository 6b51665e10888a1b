// The RUN screen of the standalone menus: one operation of the selected project at a time,
// chosen from "AUTO" and the parameter block's names, with its outcome, the serial-number step
// and the production count.
#pragma once

// ENTER on "1:RUN"; returns to the top menu.
void MenuRun();
