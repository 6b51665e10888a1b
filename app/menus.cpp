#include "menus.h"

#include <cstring>

#include "app_state.h"
#include "buffer_tools.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/lcd.h"
#include "group_menu.h"
#include "mass_trigger.h"
#include "menu_screens.h"
#include "modes.h"
#include "panel.h"
#include "platform.h"
#include "run_menu.h"
#include "select_menu.h"
#include "settings.h"

namespace {

MenuItem TopMenu[kTopEntries];
MenuItem SettingMenu[1];
MenuItem BufferMenu[2];
MenuItem MassMenu[1];

void SetItem(MenuItem& item, const char* text, void (*action)()) {
    std::memset(item.Text, 0, sizeof item.Text);
    std::strncpy(item.Text, text, sizeof item.Text - 1);
    item.Action = action;
}

// The submenus that need a selected project say so without one.
bool NoProject(const char* title, int topEntry) {
    if (ProjectName[0] != 0) return false;
    DrawMenu(title, "   NO PRJ SELECTED");
    plat::Sleep(3);
    DrawTopMenu(topEntry);
    return true;
}

void ShowWriteBack() {
    Show(20, WriteBack == 1 ? "ENABLE " : "DISABLE ");
}

}  // namespace

void BuildMenu() {
    void (*const topActions[kTopEntries])() = {MenuRun,    MenuSelectPrj,      MenuSetting,
                                               MenuBuffer, MenuMassProduction, MenuPrjGroup};
    for (int i = 0; i < kTopEntries; ++i) SetItem(TopMenu[i], kTopTexts[i], topActions[i]);
    SetItem(SettingMenu[0], kReadOptionText, MenuReadOption);
    SetItem(BufferMenu[0], kBufferTexts[0], MenuChecksum);
    SetItem(BufferMenu[1], kBufferTexts[1], MenuDisplayBuffer);
    SetItem(MassMenu[0], kIoTriggerText, MenuIoTrigger);
}

void MenuLoop() {
    BuildMenu();
    int index = 0;
    DrawMenu(kTopTitle, TopMenu[index].Text);
    ReselectLastPrj();
    for (;;) {
        const int key = GetKey();
        if (key == kKeyEnter) {
            // Every entry redraws the top menu, with its own entry, before it returns.
            TopMenu[index].Action();
        } else if (key == kKeyUp || key == kKeyDown) {
            index = key == kKeyUp ? (index == 0 ? kTopEntries - 1 : index - 1)
                                  : (index == kTopEntries - 1 ? 0 : index + 1);
            DrawMenu(kTopTitle, TopMenu[index].Text);
        }
    }
}

void MenuSetting() {
    DrawMenu(kSettingTitle, SettingMenu[0].Text);
    for (;;) {
        const int key = GetKey();
        if (key == kKeyEnter) {
            SettingMenu[0].Action();
        } else if (key == kKeyEsc) {
            DrawTopMenu(kTopSetting);
            return;
        }
    }
}

void MenuReadOption() {
    LcdClear();
    Show(0, "    READ OPTION");
    Show(20, WriteBack == 1 ? "ENABLE " : "DISABLE");
    for (;;) {
        const int key = GetKey();
        if (key == kKeyUp || key == kKeyDown) {
            WriteBack = WriteBack == 1 ? 0 : 1;
            ShowWriteBack();
        } else if (key == kKeyEnter || key == kKeyEsc) {
            if (key == kKeyEnter) {
                Setting.Options = uint8_t((Setting.Options & ~1) | (WriteBack & 1));
                SaveSysSetting();
                LcdClrLine(84);
                Show(84, "SAVE OK!");
                plat::Sleep(2);
            }
            // A toggle left with ESC holds for the runs that follow but is not saved.
            DrawMenu(kSettingTitle, SettingMenu[0].Text);
            return;
        }
    }
}

void MenuBuffer() {
    if (NoProject(kTopTitle, kTopBuffer)) return;
    int index = 0;
    DrawMenu(kBufferTitle, BufferMenu[index].Text);
    for (;;) {
        const int key = GetKey();
        if (key == kKeyUp || key == kKeyDown) {
            index = 1 - index;
            Show(20, BufferMenu[index].Text);
        } else if (key == kKeyEnter) {
            BufferMenu[index].Action();
        } else if (key == kKeyEsc) {
            DrawTopMenu(kTopBuffer);
            return;
        }
    }
}

void MenuMassProduction() {
    if (NoProject(kMassTitle, kTopMass)) return;
    DrawMenu(kMassTitle, MassMenu[0].Text);
    for (;;) {
        const int key = GetKey();
        if (key == kKeyUp || key == kKeyDown) {
            Show(20, MassMenu[0].Text);
        } else if (key == kKeyEnter) {
            MassMenu[0].Action();
        } else if (key == kKeyEsc) {
            DrawTopMenu(kTopMass);
            return;
        }
    }
}
