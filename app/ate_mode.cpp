// ATE mode: the test equipment selects a project of the card by its number on six input lines
// and starts its AUTO run with a seventh. (The standalone menus are in menus.cpp.)
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_state.h"
#include "auto_run.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/fpga.h"
#include "framework/lcd.h"
#include "framework/params.h"
#include "framework/pins.h"
#include "launch.h"
#include "modes.h"
#include "panel.h"
#include "platform.h"
#include "ports.h"
#include "production.h"
#include "serial_number.h"
#include "store.h"

namespace {

constexpr int kSlots = 64;  // slot 0 stays empty: the names are numbered from 1
constexpr int kNameSize = 32;
constexpr int kSampleMs = 20;
constexpr int kNumberLines = 0x3F, kStartLine = 0x80;

char Names[kSlots][kNameSize];

// The card's project files, upper-cased, in sorted order after the empty slots: the count.
int ListAndNumber() {
    std::memset(Names, 0, sizeof Names);
    int count = 0;
    if (DIR* dir = plat::OpenDir("/tmp/mmc")) {
        while (count < kSlots - 1) {
            const dirent* entry = readdir(dir);
            if (!entry) break;
            if (IsDirectory("/tmp/mmc", entry)) continue;
            if (!std::strstr(entry->d_name, ".prj") && !std::strstr(entry->d_name, ".PRJ"))
                continue;
            // A name cut to its slot would name another file, or none.
            if (std::strlen(entry->d_name) >= kNameSize) {
                Console("#W:prj name too long:%s\n", entry->d_name);
                continue;
            }
            ++count;
            std::snprintf(Names[count], kNameSize, "%s", entry->d_name);
            Console("#D:%d %s\n", count, Names[count]);
            StrUpper(Names[count]);
        }
        closedir(dir);
    }
    Console("prj counts:%d \n", count);
    if (count == 0) return 0;
    std::qsort(Names, kSlots, kNameSize, CmpName);
    Console("prj sort :\n");
    for (int number = 1; number <= count; ++number)
        Console("%d:%s\n", number, Names[kSlots - count + number - 1]);
    return count;
}

// Two samples kSampleMs apart.
int Sampled(int lines, int& again) {
    const int first = AteInput() & lines;
    DelayMs(kSampleMs);
    again = AteInput() & lines;
    return first;
}

void ShowWaitingStart() {
    LcdClrLine(20);
    Show(20, "  WAITING START...");
}

// Selects and unpacks the project of a new number; false when it cannot be run.
bool LoadProject(const char* name) {
    std::snprintf(ProjectName, sizeof ProjectName, "%s", name);
    if (SelectPrj() != 0) return false;
    if (PrjInf.FpgaCount != 0) ConfigFpgaFile("/tmp/fpga0");
    SnValueOffset = LoadSn(1);
    StepSn(SnValueOffset, 0, 0);
    return true;
}

// One start: the project of a number other than the one loaded is selected and unpacked
// first (loaded then names it, or 0 when it could not be).
void RunNumber(int number, const char* name, int& loaded) {
    if (number != loaded) {
        loaded = LoadProject(name) ? number : 0;
        if (loaded == 0) {
            // The equipment reads the result from the LEDs: the last run's must not stand.
            ResultLed(-1);
            return;
        }
    }
    ShiftPos(0);
    AutoRun();
}

// The start line has dropped once two samples kSampleMs apart both read low.
void WaitForStartToDrop() {
    for (int again = 1;;) {
        if (Sampled(kStartLine, again) == 0 && again == 0) return;
    }
}

}  // namespace

int CmpName(const void* a, const void* b) {
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

void AteLoop() {
    LcdClrLine(64);
    LcdClrLine(84);
    const int count = ListAndNumber();
    if (count == 0) {
        Console("#D:no prj in sd\n");
        LcdClrLine(64);
        Show(64, "NO PRJ IN SD!");
        return;
    }
    int shown = 0, loaded = 0;
    bool noSelection = false;
    for (;;) {
        if (CardGone()) EndNoSd();
        int repeat = 0;
        const int number = Sampled(kNumberLines, repeat);
        if (number == repeat && number >= 1 && number <= count) {
            const char* name = Names[kSlots - count + number - 1];
            if (number != shown) {
                LcdClrLine(64);
                LcdClrLine(84);
                char text[24];
                std::snprintf(text, sizeof text, "%.20s", name);
                Show(64, text);
                Console("#D:sel new prj:%d %s\n", number, name);
                ShowWaitingStart();
                shown = number;
                noSelection = false;
            }
            int start = 0;
            if (Sampled(kStartLine, start) != start || start == 0) continue;
            Console("#D:ATE start algo\n");
            RunNumber(number, name, loaded);
            WaitForStartToDrop();
            ShowWaitingStart();
            if (Param.SnEnable != 1) LcdClrLine(84);
        } else if (number > count) {
            Console("#D:sel out range:%d \n", number);
            LcdClrLine(64);
            Show(64, "SELECT OUT RANGE!");
            shown = 0;
            noSelection = false;
        } else if (!noSelection) {
            LcdClrLine(64);
            Show(64, "NO PRJ SELECT!");
            shown = 0;
            noSelection = true;
        }
    }
}
