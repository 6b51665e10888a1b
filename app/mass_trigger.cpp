#include "mass_trigger.h"

#include <cstdio>

#include "app_state.h"
#include "auto_run.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/fpga.h"
#include "framework/lcd.h"
#include "framework/params.h"
#include "framework/pins.h"
#include "launch.h"
#include "menu_screens.h"
#include "panel.h"
#include "platform.h"
#include "ports.h"
#include "production.h"
#include "serial_number.h"

namespace {

constexpr int kReleaseFirstMs = 50, kReleasePollMs = 30;

void BackToMenu() {
    DrawMenu(kMassTitle, kIoTriggerText);
}

// A device that was not taken out yet is not a new one. The run's outcome goes with it.
void WaitForRelease() {
    DelayMs(kReleaseFirstMs);
    while (SocketSensor() == 1) DelayMs(kReleasePollMs);
    LcdClrLine(20);
}

}  // namespace

void MenuIoTrigger() {
    MassProduction();
}

void MassProduction() {
    LcdClear();
    VxxOnOff(0, 1);
    SetVxx(0, 33);
    if (ProjectName[0] == 0) {
        Show(20, "  NO PRJ SELECTED");
        plat::Sleep(2);
        BackToMenu();
        return;
    }
    char text[24];
    std::snprintf(text, sizeof text, "MASSP MODE:%X", unsigned(PrjInf.cs));
    Show(0, text);
    DrawPrjLine();
    if (PrjInf.CountLeft > 0) {
        Console("#D:Production limit\n");
        LcdClrLine(84);
        std::snprintf(text, sizeof text, "LEFT:%d", PrjInf.CountLeft);
        Show(84, text);
    } else if (PrjInf.CountLeft == 0) {
        Console("#D:Prj will lock\n");
        Show(84, "PRJ LOCKED");
        plat::Sleep(3);
        BackToMenu();
        return;
    }
    SnValueOffset = LoadSn(1);
    if (ProductionStopped()) {
        plat::Sleep(3);
        BackToMenu();
        return;
    }
    for (;;) {
        Show(20, "    WAITING...");
        if (GetKey() == kKeyEsc) {
            BackToMenu();
            return;
        }
        if (SocketSensor() == 0) continue;
        Console("#D:GDelay %d\n", Param.GDelay);
        DelayMs(Param.GDelay);
        if (CardGone()) EndNoSd();
        if (SocketSensor() == 0) {
            Console("#D:noise trig\n");
            continue;
        }
        if (ParChanged) {
            if (PrjInf.FpgaCount != 0) ConfigFpgaFile("/tmp/fpga0");
            ParChanged = 0;
        }
        ShiftPos(0);
        AutoRun();
        if (SnStopped()) {
            // The message stays on line 4 for a while; the project must be mended first.
            plat::Sleep(3);
            BackToMenu();
            return;
        }
        WaitForRelease();
    }
}
