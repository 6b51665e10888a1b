// Reading and dispatching PC commands. What a command does in depth lives in the module named
// beside it; the small commands are carried out here.
#include "commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alarm.h"
#include "app_state.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/hostlink.h"
#include "framework/lcd.h"
#include "framework/pins.h"
#include "framework/windows.h"
#include "lan.h"
#include "launch.h"
#include "logfile.h"
#include "mass.h"
#include "panel.h"
#include "platform.h"
#include "ports.h"
#include "prjlist.h"
#include "remote_run.h"
#include "sdlock.h"
#include "store.h"
#include "transfers.h"

namespace {

void CmdUpdate(const CmdRecord& cmd) {
    Console("#D:update file :%d,size %d,version :%s\n", cmd.P1, cmd.P2, cmd.Text);
    if (UpdateFile(cmd.P1, cmd.P2, cmd.Text) == 1) {
        Reply(kMsgDone, 6);
    } else {
        Reply(kMsgError, 4);
    }
}

void CmdRemoveSystem(const CmdRecord& cmd) {
    Console("#D:rm sys app sysinit:%d \n", cmd.P1);
    if (plat::Unlink("/tmp/isp/app") != 0) Reply(kMsgError, 3);
    if (plat::Unlink("/tmp/isp/sysinit") != 0) Reply(kMsgError, 3);
    plat::System("rm -r /tmp/isp/sys");
    SyncFiles();
}

void CmdDownloadTestFile(const CmdRecord& cmd) {
    Console("#D:download file,size:%d addr:0x%x\n", cmd.P1, unsigned(cmd.P2));
    const int fd = plat::Open("/tmp/mmc/testdownfile", O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        // Nothing is answered, but the PC sends its bytes all the same.
        DropData(cmd.P1);
        Console("#SE:gen file\n");
        return;
    }
    if (RecvFile(fd, cmd.P1) == 0) {
        Console("#D:data recieve ok\n");
        Reply(kMsgDone, 4);
    } else {
        Console("#SE:receive data\n");
        Reply(kMsgError, 6);
    }
}

void CmdLan(const CmdRecord& cmd) {
    Console("#D:lan set/inf\n");
    if (cmd.P1 <= 4) {
        LanSet(cmd);
        char text[2] = {static_cast<char>(cmd.P1 & 0xFF), 0};
        Reply(kMsgDone, 6, text);
    } else if (cmd.P1 == 5) {
        Reply(kMsgTextInfo, 2, Setting.cip);
    } else if (cmd.P1 == 6) {
        Reply(kMsgTextInfo, 3, Setting.sip);
    } else {
        Reply(kMsgTextInfo, 0);
    }
}

void CmdSupplySwitch(const CmdRecord& cmd) {
    Console("#D:vxx:%d o/f :%d\n", cmd.P1, cmd.P2);
    VxxOnOff(cmd.P1, cmd.P2);
    LcdClrLine(20);
    char text[24];
    std::snprintf(text, sizeof text, "%s%s", cmd.P1 == 0 ? "VPP " : "VCC ", cmd.P2 ? "ON" : "OFF");
    Show(20, text);
}

void CmdSupplyLevel(const CmdRecord& cmd) {
    Console("#D:vxx:%d set:%d\n", cmd.P1, cmd.P2);
    SetVxx(cmd.P1, cmd.P2);
    LcdClrLine(20);
    char text[24];
    std::snprintf(text, sizeof text, "%s%d", cmd.P1 == 0 ? "VPP " : "VCC ", cmd.P2);
    Show(20, text);
}

void CmdRunByIndex(const CmdRecord& cmd) {
    Console("#D:start alg \n");
    if (CheckPar() != 0) return;
    ShiftPos(cmd.P2);
    RunAlg(cmd.P1);
    if (WorkMode == 4) SetAlarm(6, KeepAlive);
}

void CmdRunByName(CmdRecord& cmd) {
    Console("#D:cons run algo\n");
    for (char* c = cmd.Text; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
    for (int i = 0; i < OpListCount && i < kOpListSize; ++i) {
        if (std::strncmp(OpList[i], cmd.Text, kOpNameSize) == 0) {
            ShiftPos(cmd.P2);
            RunAlg(i);
            return;
        }
    }
    Console("#D:no such func\n");
    Reply(kMsgError, 16);
}

void CmdPiece(const CmdRecord& cmd) {
    ResetJob();
    switch (cmd.P1) {
        case 1:
            if (cmd.P2 == int(kParamBlockSize)) return NewPiece(1, cmd.P2, cmd.Text);
            break;
        case 2:
        case 11:
        case 12:
        case 13:
            return NewPiece(2, cmd.P2, cmd.Text);
        case 3:
            return NewPiece(3, cmd.P2, cmd.Text);
        case 4:
            return NewPiece(4, cmd.P2, cmd.Text);
        default:
            break;
    }
    Console("#E:par invalid\n");
}

void CmdModeSwitch(const CmdRecord& cmd) {
    if (HwVersion == 2) {
        WorkMode = cmd.P1 == 5 ? 5 : 4;
        Console("---- LAN WorkMode %d\n", WorkMode);
    }
    BannerNo = cmd.P2;
    initmsgs();
}

}  // namespace

void initmsgs() {
    Console("#D:initmsgs\n");
    const int datStatus = plat::Ioctl(UsbDatFd, 1, 1);
    char text[48];
    std::snprintf(text, sizeof text, "%.6s%c%c%06d:%d", BoardDate, BoardModel, BoardBrand,
                  BoardSerial, datStatus);
    Reply(kMsgDone, 5, text);
    if (SdLocked) {
        Reply(kMsgError, 13);
    } else if (SdIn) {
        Reply(kMsgDone, 13);
    } else {
        Reply(kMsgError, 12);
    }
    if (WorkMode == 1 || WorkMode == 4) ReportLogFull();
    Reply(kMsgTextInfo, 0, Setting.Version);
    static const char kHwLetter[] = {'0', 'A', 'D'};
    std::snprintf(text, sizeof text, "HardVer:%c",
                  HwVersion >= 0 && HwVersion <= 2 ? kHwLetter[HwVersion] : '0');
    SendText(text);
    Reply(kMsgTextInfo, 2, Setting.cip);
    Reply(kMsgTextInfo, 3, Setting.sip);
}

void DoCommand(CmdRecord& cmd) {
    switch (cmd.Id) {
        case 1:
            return CmdModeSwitch(cmd);
        case 2:
            return CmdPiece(cmd);
        case 3:
            return CmdRunByName(cmd);
        case 4:
            return CmdRunByIndex(cmd);
        case 5:
            Console("#D:cancel redundent\n");
            return;
        case 6:
            return StorePrj(cmd.Text, cmd.P2);
        case 7:
            return CmdSelectPrj(cmd.Text);
        case 8:
            if (!SdIn) {
                Reply(kMsgError, 12);
                LcdClrLine(20);
                Show(20, "    NO SD FOUND!");
                Reply(kMsgPrjList, 0);
                Console("#SE:no sd\n");
            } else if (cmd.P1 == 3) {
                CheckPrjFile(cmd.Text);
            } else {
                Console("#D:get prj lists\n");
                PrjLists();
            }
            return;
        case 9:
            return SendPrj(cmd.Text, cmd.P1);
        case 10:
            return RemovePrj(cmd.Text);
        case 11:
            return;
        case 12:
        case 13:
        case 14:
        case 15:
            return LogDeal(cmd.Id, cmd.P1);
        case 16:
            DisLed(cmd.P1, cmd.P2);
            return;
        case 21:
            MassRun();
            return;
        case 32:
            Console("#D:sn:%s\n", cmd.Text);
            return;
        case 33:
            Console("#D:upload sn\n");
            Reply(kMsgSerialText, 0, "00000000000001");
            return;
        case 34:
            return CmdDownloadTestFile(cmd);
        case 35:
            Console("#D:renew :%d \n", cmd.P1);
            return;
        case 40:
            Console("   exit\n");
            std::exit(0);
        case 41:
            return CmdRemoveSystem(cmd);
        case 42:
            Console("#D:Rebooting...\n");
            SendText("Rebooting...");
            plat::System("reboot");
            return;
        case 45:
            PortEPin(3, 0);
            SendCode(kMsgPinState, PortEPin(8, 0) & 1);
            return;
        case 48:
            Console("#D:version :%s\n", Setting.Version);
            Reply(kMsgTextInfo, 0, Setting.Version);
            return;
        case 49:
            return CmdUpdate(cmd);
        case 50:
            SdCmd(cmd.P1, cmd.P2);
            return;
        case 51:
            return CmdLan(cmd);
        case 64:
        case 65:
            Console("#D:vxx set redundent\n");
            return;
        case 66:
            return CmdSupplySwitch(cmd);
        case 67:
            return CmdSupplyLevel(cmd);
        default:
            Reply(kMsgError, 10);
            Console("#D:unkown cmd id:%d,%d,%d,%s\n", cmd.Id, cmd.P1, cmd.P2, cmd.Text);
            return;
    }
}

void CmdLoop() {
    if (LinkLost == 1) initmsgs();
    for (;;) {
        CmdRecord cmd{};
        if (LinkLost == 1 && LanMode()) {
            if (SockFd >= 0) ::close(SockFd);
            SockFd = -1;
            DelayMs(600);
            ReConnect();
            continue;
        }
        if (ReadCmd(cmd) < 1) continue;
        DoCommand(cmd);
    }
}
