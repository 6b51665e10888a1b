#include "group_menu.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app_state.h"
#include "auto_run.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/fpga.h"
#include "framework/lcd.h"
#include "framework/params.h"
#include "group.h"
#include "launch.h"
#include "menu_screens.h"
#include "panel.h"
#include "platform.h"
#include "serial_number.h"
#include "store.h"

namespace {

constexpr int kGroupFilesMax = 10;
constexpr int kGroupNameSize = 24;
constexpr int kListedPositions = 9;  // "FAIL:" lists positions 1 to 9

char GroupFiles[kGroupFilesMax][kGroupNameSize];

int ListGroupFiles() {
    int count = 0;
    DIR* dir = plat::OpenDir("/tmp/mmc");
    if (!dir) return 0;
    while (count < kGroupFilesMax) {
        const dirent* entry = readdir(dir);
        if (!entry) break;
        if (IsDirectory("/tmp/mmc", entry)) continue;
        if (!std::strstr(entry->d_name, ".qgf") && !std::strstr(entry->d_name, ".QGF")) continue;
        // A name cut to its slot would name another file, or none.
        if (std::strlen(entry->d_name) >= kGroupNameSize) {
            Console("#W:group name too long:%s\n", entry->d_name);
            continue;
        }
        std::snprintf(GroupFiles[count], kGroupNameSize, "%s", entry->d_name);
        StrUpper(GroupFiles[count++]);
    }
    closedir(dir);
    return count;
}

void ShowGroupName(const char* name) {
    LcdClrLine(20);
    Show(20, name);
}

// One member: 1 when its AUTO run succeeded.
int RunMember(int member) {
    ResetJob();
    std::snprintf(ProjectName, sizeof ProjectName, "%.31s", GroupNames[member]);
    Console("#D:grp prj:%d-%s(p%d)\n", member, GroupNames[member], GroupPos[member]);
    if (SelectPrj() < 0) {
        Console("#W:invalid prj\n");
        return -1;
    }
    SnValueOffset = LoadSn(0);
    ShowPrj();
    LcdClrLine(20);
    LcdClrLine(84);
    Show(20, " AUTO...");
    if (ParChanged) {
        if (PrjInf.FpgaCount != 0) ConfigFpgaFile("/tmp/fpga0");
        ParChanged = 0;
    }
    ShiftPos(GroupPos[member]);
    return AutoRun();
}

}  // namespace

void RunGroup(const char* name) {
    const int read = ReadGroup(name);
    if (read < 1) {
        LcdClrLine(20);
        Show(20, read < 0 ? "ERR:OPEN GROUP" : "ERR:INVALID GROUP");
        return;
    }
    // A position above 32 has no bit in the set, so the result keeps its own mark.
    uint32_t failedSet = 0;
    bool anyFailed = false;
    for (int member = 0; member < GroupCount; ++member) {
        if (RunMember(member) == 1) continue;
        if (GroupPos[member] < 32) failedSet |= 1u << GroupPos[member];
        anyFailed = true;
        if (GroupOption == 0) break;
    }
    LcdClrLine(84);
    if (anyFailed) {
        std::string text = "FAIL:";
        for (int bit = 0; bit < kListedPositions; ++bit)
            if (failedSet & 1u << bit) text += std::to_string(bit + 1) + " ";
        LcdWrite(84, text.c_str(), int(text.size() < 20 ? text.size() : 20));
    } else {
        Show(84, "ALL OK!");
    }
    DisLed(kLedBusy, 0);
    DisLed(kLedFail, anyFailed ? 1 : 0);
    DisLed(kLedPass, anyFailed ? 0 : 1);
}

void MenuPrjGroup() {
    LcdClear();
    Show(0, kGroupTitle);
    const int count = ListGroupFiles();
    if (count == 0) {
        Show(20, "  NO PRJ GROUP");
        plat::Sleep(3);
        DrawTopMenu(kTopGroup);
        return;
    }
    int index = 0;
    Show(20, GroupFiles[index]);
    for (;;) {
        const int key = GetKey();
        if (key == kKeyUp) {
            index = index + 1 == count ? 0 : index + 1;
            ShowGroupName(GroupFiles[index]);
        } else if (key == kKeyDown) {
            index = index == 0 ? count - 1 : index - 1;
            ShowGroupName(GroupFiles[index]);
        } else if (key == kKeyEnter) {
            RunGroup(GroupFiles[index]);
        } else if (key == kKeyEsc) {
            DrawTopMenu(kTopGroup);
            return;
        }
    }
}
