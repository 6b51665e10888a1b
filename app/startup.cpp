#include "startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "alarm.h"
#include "app_state.h"
#include "commands.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/hostlink.h"
#include "framework/lcd.h"
#include "framework/pins.h"
#include "lan.h"
#include "logfile.h"
#include "modes.h"
#include "panel.h"
#include "platform.h"
#include "ports.h"
#include "records.h"
#include "sdlock.h"
#include "store.h"

namespace {

int ChaseLed = kLedBusy;

void Leds(int busy, int fail, int pass) {
    DisLed(kLedBusy, busy);
    DisLed(kLedFail, fail);
    DisLed(kLedPass, pass);
}

void StartLan() {
    if (SetLocalIp(Setting.cip) != 0) return;
    InitNet(Setting.cip, 2000, Setting.sip, Setting.spt, 1);
    NetReady = 1;
    plat::System("ifconfig eth0 up");
    Console("#D:cip:%s: sip:%s: cpt:%d spt:%d\n", Setting.cip, Setting.sip, 2000, Setting.spt);
}

void ShowStartScreen() {
    LcdClear();
    if (BoardBrand == '0' || BoardBrand == '1') {
        Show(0, "    VORANT TQ55");
    } else if (BoardBrand == '4') {
        Show(0, "    PELDOR K750");
    }
    const char* semicolon = std::strchr(Setting.Version, ';');
    if (semicolon) {
        char text[24];
        std::snprintf(text, sizeof text, "V%.*s", int(semicolon - Setting.Version),
                      Setting.Version);
        Show(26, text);
    }
}

void Banner(const char* format) {
    LcdClear();
    char text[32];
    std::snprintf(text, sizeof text, format, BannerNo);
    Show(0, text);
}

// The SD card handling shared by standalone and ATE mode; false ends the program.
bool CardUsable() {
    if (SdLocked && UnlockSd() == -1) return false;
    if (!SdIn) {
        Show(20, "    NO SD FOUND!");
        plat::Sleep(5);
        return false;
    }
    return true;
}

}  // namespace

int PollWorkMode() {
    CmdRecord cmd{};
    if (ReadCmd(cmd) > 0) {
        if (cmd.Id == 1 && (cmd.P1 == 1 || cmd.P1 == 300 || cmd.P1 == 10)) {
            WorkMode = cmd.P1;
            BannerNo = cmd.P2;
            Console(cmd.P1 == 1     ? "#D: Remote  WM #\n"
                    : cmd.P1 == 300 ? "#D: Agilent DLL  WM #\n"
                                    : "#D: OEM DLL  WM #\n");
            return WorkMode;
        }
        return 0;
    }
    if (HwVersion == 2 && NetReady && ConnectNet() != -1) {
        Console("#D:LAN Connect OK!\n");
        WorkMode = 4;
        LinkLost = 0;
        Leds(0, 0, 1);
        return WorkMode;
    }
    if (GetKey() != 63) {
        WorkMode = 2;
        Console("#D: Standalone   WM #\n");
        return WorkMode;
    }
    if (HwVersion != 2 && AteInput() > 0) {
        WorkMode = 3;
        Console("#D: ATE WM #\n");
        return WorkMode;
    }
    if (HwVersion == 2) {
        DisLed(ChaseLed, 1);
        plat::Usleep(200000);
        DisLed(ChaseLed, 0);
        ChaseLed = ChaseLed == kLedPass ? kLedBusy : ChaseLed + 1;
    }
    return 0;
}

int AppMain() {
    HwVersion = 0;
    BannerNo = 1;
    PrjFile = nullptr;
    LinkLost = 1;
    ParentSide = 1;
    JobRunning = 0;
    KeepAliveFails = 0;

    const int files = InitSysFiles();
    const int nodes = InitDevNodes();
    const int windows = MapHwRegs();
    const int identity = ReadIspsn();
    const int card = CheckSd();
    SdIn = card >= 0 || SdLocked;
    if (card >= 0) DropInterruptedStore();

    if (HwVersion == 2) StartLan();
    InitGpio();
    InitBusTiming();
    ResetJob();
    Leds(0, 0, 1);
    AllVxxOff();
    Console("#D:loglevel:%d logsize:%d  MassModel:%d SD:%d V%s\n", Setting.loglevel, int(LogSize),
            Setting.MassModel, SdIn, Setting.Version);

    if (files != 1 || nodes != 1 || windows != 1 || identity != 1) {
        Leds(0, 1, 0);
        LcdClear();
        Show(0, "    SYS INIT ERR");
        Console("  sys init error!\n");
        return -1;
    }
    ShowStartScreen();

    while (PollWorkMode() == 0) {
    }

    switch (WorkMode) {
        case 1:
            Banner("   REMOTE MODE %02d");
            WriteLog("\nworkmode:remote\n");
            CmdLoop();
        case 10:
            Banner("     DLL MODE %02d");
            WriteLog("\nworkmode:dll\n");
            CmdLoop();
        case 300:
            Banner(" AGILENT DLL MODE %02d");
            WriteLog("\nworkmode:agilent dll\n");
            CmdLoop();
        case 2:
            WriteLog("\nworkmode:standalone\n");
            if (!CardUsable()) return 1;
            InitLog();
            if (LogSize > kLogFullSize) {
                LcdClear();
                Show(0, "     LOG FULL");
                plat::Sleep(3);
                Console("log is full,please read log,or will override it?\n");
            }
            MenuLoop();
            return 0;
        case 3:
            LcdClear();
            Show(0, "      ATE MODE");
            if (!CardUsable()) return 1;
            AteLoop();
            return 0;
        case 4:
        default:
            InitSigPipe();
            InitPing(Setting.sip);
            SetAlarm(6, KeepAlive);
            CmdLoop();
    }
}
