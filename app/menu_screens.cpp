#include "menu_screens.h"

#include <cstdio>
#include <cstring>

#include "app_state.h"
#include "framework/lcd.h"
#include "framework/params.h"
#include "panel.h"
#include "platform.h"

void DrawMenu(const char* title, const char* entry) {
    LcdClear();
    Show(0, title);
    Show(20, entry);
}

void DrawTopMenu(int entry) {
    DrawMenu(kTopTitle, kTopTexts[entry]);
}

void DrawPrjLine() {
    LcdClrLine(64);
    // The device name may run on into the description (a name of 32 characters).
    const char* name = reinterpret_cast<const char*>(&Param);
    const int n = int(strnlen(name, 8));
    LcdWrite(64, name, n);
    LcdWrite(64 + n + 1, Param.Description, int(strnlen(Param.Description, size_t(19 - n))));
}

int ShowPrj() {
    DrawPrjLine();
    if (PrjInf.CountLeft > 0) {
        Console("#D:Production limit\n");
        LcdClrLine(84);
        char text[24];
        std::snprintf(text, sizeof text, "LEFT:%d", PrjInf.CountLeft);
        Show(84, text);
    }
    if (PrjInf.CountLeft == 0) {
        Show(84, "PRJ LOCKED");
        plat::Sleep(3);
        return -3;
    }
    return 1;
}
