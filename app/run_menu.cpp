#include "run_menu.h"

#include <cstdio>

#include "app_state.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/fpga.h"
#include "framework/lcd.h"
#include "framework/params.h"
#include "job.h"
#include "launch.h"
#include "logfile.h"
#include "menu_screens.h"
#include "panel.h"
#include "platform.h"
#include "production.h"
#include "serial_number.h"

namespace {

// The index right-aligned in two columns and up to length characters of its name.
void ShowOperation(int index, int length) {
    LcdClrLine(20);
    char text[8];
    std::snprintf(text, sizeof text, "%2d:", index);
    Show(20, text);
    char name[24];
    std::snprintf(name, sizeof name, "%.*s", length, OpName(index));
    Show(23, name);
}

enum class After { kStay, kTopLoop };

// ENTER on the RUN screen: runs operation index and counts it.
After RunOperation(int index) {
    LcdClrLine(84);
    ShiftPos(0);
    if (CardGone()) EndNoSd();
    if (ParChanged) {
        if (PrjInf.FpgaCount != 0) ConfigFpgaFile("/tmp/fpga0");
        ParChanged = 0;
    }
    LcdClrLine(20);
    char text[24];
    std::snprintf(text, sizeof text, "%2d:", index);
    Show(20, text);
    // An "s/d" player given the operation name has no AUTO of its own.
    if ((Param.AlgKind == 1 || Param.AlgKind == 2) && index == 0) return After::kTopLoop;
    std::snprintf(text, sizeof text, "%.14s...", OpName(index));
    Show(23, text);
    // AUTO would program the next device with the serial number the last one got.
    if (index == 0 && ProductionStopped()) {
        ResultLed(-1);
        return After::kStay;
    }

    const JobResult result = RunJob({index, nullptr, kMenuJob});
    if (result.kind == JobEnd::NoChild) {
        Console("#E:Standalone fork\n");
        Show(23, "SYS  ERR");
        return After::kTopLoop;
    }
    Show(0, kRunTitle);
    ShowOperation(index, 14);
    ShowRunOutcome(result);
    // The RUN screen steps the number before it counts the run.
    const bool stepRefused =
        index == 0 && result.status == 1 && StepSn(SnValueOffset, PrjInf.SnStep, 1) < 0;
    if (result.status > 0 && PrjInf.CountLeft > 0) {
        CountDown();
        if (CardGone()) EndNoSd();
        WriteCount();
        if (PrjInf.CountLeft == 0) EndPrjLock();
    }
    if (stepRefused) ProductionStopped();
    return After::kStay;
}

}  // namespace

void MenuRun() {
    LcdClear();
    Show(0, kRunTitle);
    if (ProjectName[0] == 0) {
        Show(20, "  NO PRJ SELECTED");
        plat::Sleep(2);
        DrawTopMenu(kTopRun);
        return;
    }
    char line[48];
    std::snprintf(line, sizeof line, "Prj:%s\n", ProjectName);
    WriteLog(line);
    DrawPrjLine();
    SplitOps(Param.OpNames);
    int count = OpListCount;
    Show(20, " 0:");
    Show(23, OpName(0));
    if (PrjInf.CountLeft > 0) {
        Console("#D:Production limit\n");
        count = 1;
        LcdClrLine(84);
        std::snprintf(line, sizeof line, "LEFT:%d", PrjInf.CountLeft);
        Show(84, line);
    }
    if (PrjInf.CountLeft == 0) {
        Console("#D:Prj will lock\n");
        Show(84, "PRJ LOCKED");
        plat::Sleep(3);
        DrawTopMenu(kTopRun);
        return;
    }
    SnValueOffset = LoadSn(1);
    for (int index = 0;;) {
        const int key = GetKey();
        if (key == kKeyDown || key == kKeyUp) {
            index = key == kKeyDown ? (index + 1 == count ? 0 : index + 1)
                                    : (index == 0 ? count - 1 : index - 1);
            Show(0, kRunTitle);
            ShowOperation(index, 17);
        } else if (key == kKeyEsc) {
            DrawTopMenu(kTopRun);
            return;
        } else if (key == kKeyEnter) {
            if (RunOperation(index) == After::kTopLoop) return;
        }
    }
}
