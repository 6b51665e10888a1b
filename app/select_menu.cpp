#include "select_menu.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>

#include "app_state.h"
#include "formats/project_key.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/lcd.h"
#include "framework/params.h"
#include "menu_screens.h"
#include "panel.h"
#include "platform.h"
#include "sdlock.h"
#include "serial_number.h"
#include "store.h"

namespace {

constexpr char kLastPrjPath[] = "/tmp/mmc/sysusr";
constexpr int kListMax = 513;
constexpr int kNameSize = 32;

char PrjList[kListMax][kNameSize];
int PrjListCount = 0;

void ClearName() {
    std::memset(ProjectName, 0, sizeof ProjectName);
}

// Names of 19 characters or fewer whole, else their first 20.
void ShowName(const char* name) {
    char text[24];
    std::snprintf(text, sizeof text, "%.20s", name);
    Show(20, text);
}

int ListProjects() {
    PrjListCount = 0;
    DIR* dir = plat::OpenDir("/tmp/mmc");
    if (!dir) return 0;
    while (const dirent* entry = readdir(dir)) {
        if (PrjListCount == kListMax) break;
        if (IsDirectory("/tmp/mmc", entry)) continue;
        if (!std::strstr(entry->d_name, ".prj") && !std::strstr(entry->d_name, ".PRJ")) continue;
        // A name that does not fit a slot could not be opened again.
        if (std::strlen(entry->d_name) >= kNameSize) continue;
        std::snprintf(PrjList[PrjListCount], kNameSize, "%s", entry->d_name);
        StrUpper(PrjList[PrjListCount++]);
    }
    closedir(dir);
    return PrjListCount;
}

void WriteLastPrjFile() {
    FILE* f = plat::Fopen(kLastPrjPath, "w+");
    if (!f) {
        Console("Sys error:2\n");
        Show(20, "Sys Err:2");
        plat::Sleep(2);
        return;
    }
    std::fprintf(f, "PN:%s\n", ProjectName);
    std::fclose(f);
    SyncFiles();
}

// A head that fails the check is refused with its reason, as the PC's selection refuses it.
const char* HeadFault(int64_t size) {
    if (HeadChecked(size)) return nullptr;
    switch (Chkprj(PrjHead, Param, PrjInf, size)) {
        case 1:
            return "ERR:NAME TOO LONG";
        case 2:
            return "ERR:BUFFER COUNT";
        default:
            return "ERR:BUFFER END";
    }
}

// ENTER on a listed name: true when the project is selected and the menu is left.
bool SelectListed(const char* name) {
    ResetJob();
    std::snprintf(ProjectName, sizeof ProjectName, "%s", name);
    const int64_t size = OpenSelectedPrj();
    const char* refused = size <= 0 ? "   INIT PRJ ERROR" : HeadFault(size);
    if (refused) {
        if (size > 0) Console("#D:Chkprj fail\n");
        ClosePrjFile();
        Show(0, kSelectTitle);
        LcdClrLine(20);
        Show(20, refused);
        plat::Sleep(2);
        LcdClrLine(20);
        ShowName(name);
        ClearName();
        return false;
    }
    if (PrjInf.CountLeft == 0) {
        Show(20, "    PRJ LOCKED");
        ClearName();
        ClosePrjFile();
        return false;
    }
    WriteLastPrjFile();
    UnpackPrj(true);
    const bool keyed = PrjInf.PrjKey[0] != 0;
    PrjKeyOk = keyed ? 0 : 1;
    if (keyed) PrjKeyExpected = PrjKeyValue(PrjInf.PrjKey, sizeof PrjInf.PrjKey);
    LcdClear();
    Show(0, kSelectTitle);
    char text[32];
    std::snprintf(text, sizeof text, "SELECT %.13s", name);
    Show(20, text);
    LcdClear();
    if (PrjKeyOk == 1) {
        DrawTopMenu(kTopSelect);
    } else {
        const int key = AskPrjKey();
        LcdClear();
        DrawTopMenu(kTopSelect);
        if (key == -1) {
            ClearName();
            return true;
        }
    }
    SnValueOffset = LoadSn(0);
    StepSn(SnValueOffset, 0, 0);
    return true;
}

void DrawList(int index) {
    LcdClear();
    Show(0, kSelectTitle);
    ShowName(PrjList[index]);
}

}  // namespace

void MenuSelectPrj() {
    LcdClear();
    Show(0, kSelectTitle);
    if (ListProjects() == 0) {
        Show(20, "    NO PROJECT");
        plat::Sleep(2);
        DrawTopMenu(kTopSelect);
        return;
    }
    ShowName(PrjList[0]);
    for (int index = 0;;) {
        const int key = GetKey();
        if (key == kKeyDown) {
            index = index + 1 == PrjListCount ? 0 : index + 1;
            DrawList(index);
        } else if (key == kKeyUp) {
            index = index == 0 ? PrjListCount - 1 : index - 1;
            DrawList(index);
        } else if (key == kKeyEsc) {
            DrawTopMenu(kTopSelect);
            return;
        } else if (key == kKeyEnter) {
            if (SelectListed(PrjList[index])) return;
        }
    }
}

void ReselectLastPrj() {
    FILE* f = plat::Fopen(kLastPrjPath, "r+");
    if (!f) return;
    char line[40] = {};
    if (std::fgets(line, 39, f) && std::strlen(line) > 4) {
        std::snprintf(ProjectName, sizeof ProjectName, "%.*s", int(std::strlen(line) - 4),
                      line + 3);
        if (LoadLastPrj() < 0) ClearName();
    }
    std::fclose(f);
}
