#include "launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_state.h"
#include "commands.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/fpga.h"
#include "framework/hostlink.h"
#include "framework/jobdata.h"
#include "framework/lcd.h"
#include "framework/params.h"
#include "framework/pins.h"
#include "framework/regs.h"
#include "framework/supply.h"
#include "framework/windows.h"
#include "panel.h"
#include "platform.h"
#include "watch.h"

namespace {

constexpr int kOpNamesScan = 360;

const char* ModeTag() {
    switch (WorkMode) {
        case 1:
            return "_m1_";
        case 2:
        case 3:
            return "_m2_";
        case 4:
            return "_m4_";
        case 5:
            return "_m5_";
        case 10:
            return "_m10_";
        case 300:
            return "_m300_";
        default:
            return "";
    }
}

bool ReloadParams() {
    FILE* f = plat::Fopen("/tmp/par", "rb");
    if (!f) {
        Console("#SE:open par\n");
        Reply(kMsgError, 11);
        return false;
    }
    std::memset(&Param, 0, sizeof Param);
    (void)std::fread(&Param, 1, sizeof Param, f);
    std::fclose(f);
    SplitOps(Param.OpNames);
    ParChanged = 0;
    return true;
}

void ConfigureFpgaIfChanged() {
    if (!FpgaChanged) return;
    FpgaChanged = 0;
    if (!Param.FpgaInRemote) return;
    struct stat st {};
    if (plat::Stat("/tmp/fpga0", &st) != 0) {
        Console("#SE:open fpga0\n");
        return;
    }
    if (st.st_size > 0) ConfigFpgaFile("/tmp/fpga0");
}

void PowerTarget(int vcc, int vpp) {
    SetLevel(0, vpp);
    SetLevel(1, vcc);
    SetLevel(2, vcc);
    PowerSwitch(1, 1);
    PowerSwitch(2, 1);
    PowerSwitch(0, 1);
}

void ShowOpName(int position, int index, const char* suffix) {
    char text[24];
    std::snprintf(text, sizeof text, "%.14s%s", OpName(index), suffix);
    Show(position, text);
}

void SendRunReply(int index, int result) {
    char text[40];
    if (result == -2) {
        Reply(kMsgError, 2);
        Console("#E:021,Sys Error\n");
    } else if (LastResult == 1) {
        if (index == 0) Reply(kMsgDone, 2, "0");
        std::snprintf(text, sizeof text, "%d", index);
        if (HwVersion == 2 && index > 0 && WorkMode == 5) Reply(kMsgDone, 2, text);
        if (IsPlayer(Param.AlgKind)) Reply(kMsgDone, 2, text);
    } else if (LastResult == 2) {
        std::snprintf(text, sizeof text, "%d", index);
        Reply(kMsgDone, 3, text);
    } else if (IsPlayer(Param.AlgKind)) {
        std::snprintf(text, sizeof text, "%d:000000-0000-0000", index);
        Reply(kMsgError, 1, text);
    } else {
        Reply(kMsgError, 1, FailLine);
    }
}

}  // namespace

int CheckPar() {
    struct stat st {};
    if (plat::Stat("/tmp/par", &st) != 0) {
        Console("#SE:open par\n");
        Reply(kMsgError, 2);
        return -1;
    }
    if (st.st_size < off_t(kParamBlockSize)) {
        Console("#SE:open par\n");
        Reply(kMsgError, 11);
        return -2;
    }
    return 0;
}

bool IsPlayer(int algKind) {
    return algKind >= 1 && algKind <= 5;
}

const char* OpName(int index) {
    return index >= 0 && index < kOpListSize ? OpList[index] : "";
}

void BuildTags(char* out, int size) {
    std::snprintf(out, size_t(size), "%s%s%s", ModeTag(), WriteBack == 1 ? "_er1_" : "",
                  HwVersion == 1   ? "_hv1_"
                  : HwVersion == 2 ? "_hv2_"
                                   : "");
}

void SplitOps(const char* opNames) {
    std::memset(OpList, 0, sizeof OpList);
    std::strcpy(OpList[0], "AUTO");
    int entry = 1;
    int start = 0;
    auto copy = [&](int end) {
        if (entry >= kOpListSize) return;
        const int length = std::min(end - start, kOpNameSize - 1);
        std::memcpy(OpList[entry], opNames + start, size_t(length));
    };
    for (int i = 0; i < kOpNamesScan; ++i) {
        if (opNames[i] == ',') {
            copy(i);
            ++entry;
            start = i + 1;
        } else if (opNames[i] == 0) {
            copy(i);
            break;
        }
    }
    OpListCount = std::min(entry + 1, kOpListSize);
    for (int i = 0; i < kOpListSize && OpList[i][0]; ++i) StrUpper(OpList[i]);
}

void ShiftPos(int position) {
    for (int bit = 7; bit >= 0; --bit) {
        uint32_t dat = GIObaseAddr.Read32(regs::GPEDAT);
        if (position >> bit & 1) {
            dat &= ~(1u << 15);
        } else {
            dat |= 1u << 15;
        }
        GIObaseAddr.Write32(regs::GPEDAT, dat);
        DelayUs(2);
        GIObaseAddr.Write32(regs::GPEDAT, GIObaseAddr.Read32(regs::GPEDAT) & ~(1u << 14));
        DelayUs(2);
        GIObaseAddr.Write32(regs::GPEDAT, GIObaseAddr.Read32(regs::GPEDAT) | 1u << 14);
        DelayUs(2);
    }
    DelayMs(5);
}

void ExecAlg(const char* project, int index) {
    Console("#D:sub algo run\n");
    char op[16], tags[32], name[32];
    std::snprintf(op, sizeof op, "%d", index);
    std::snprintf(name, sizeof name, "%s", project);
    BuildTags(tags, sizeof tags);
    char algo[] = "algo";
    char* argv[] = {algo, name, op, tags, nullptr};
    plat::Execv("/tmp/algo", argv);
    Console("#E:run alg error\n");
    SendText("Sys Err:Algo Run");
    FailExit(0, 0, 0);
    std::_Exit(1);
}

void ExecSvf(const char* project, int vcc, int vpp) {
    Console("#D:sub xsvf run\n");
    PowerTarget(vcc, vpp);
    char algo[] = "algo", verbose[] = "-v", mode[16], file[32];
    std::snprintf(mode, sizeof mode, "-m%d", WorkMode);
    std::snprintf(file, sizeof file, "%s/tmp/tmpbuf", Param.AlgKind == 5 ? "-x" : "-s");
    char* argv[] = {algo, verbose, mode, file, nullptr};
    plat::Execv("/tmp/algo", argv);
    Console("#SE:run svf algo\n");
    FailExit(-104, 0, 0);
    std::_Exit(1);
}

void ExecPlayer(const char* project, const char* opName, int vcc, int vpp) {
    Console("#D:sub s/d run\n");
    char tags[40], select[64];
    std::snprintf(tags, sizeof tags, "-E%sv%d", ModeTag(), vcc);
    const bool autoRun = std::strstr(opName, "auto") || std::strstr(opName, "AUTO");
    if (Param.AlgKind == 3 && !autoRun) {
        std::snprintf(select, sizeof select, "-d%s=1", opName);
    } else {
        std::snprintf(select, sizeof select, "-a%s", opName);
    }
    char algo[] = "algo", file[] = "/tmp/tmpbuf";
    char erase[] = "-ddo_erase=1", program[] = "-ddo_program=1", verify[] = "-ddo_verify=1";
    Console("#D:sel:%s, par:%s, fn:%s,vcc:%d,vpp:%d\n",
            Param.AlgKind == 3 && autoRun ? erase : select, tags, file, vcc, vpp);
    PowerTarget(vcc, vpp);
    if (Param.AlgKind == 3 && autoRun) {
        char* argv[] = {algo, erase, program, verify, tags, file, nullptr};
        plat::Execv("/tmp/algo", argv);
    } else {
        char* argv[] = {algo, select, tags, file, nullptr};
        plat::Execv("/tmp/algo", argv);
    }
    Console("#SE:run s/d algo\n");
    FailExit(-104, 0, 0);
    std::_Exit(1);
}

void RunAlg(int index) {
    LcdClrLine(20);
    LcdClrLine(84);
    if (ParChanged && !ReloadParams()) return;
    ConfigureFpgaIfChanged();
    DisLed(kLedFail, 0);
    DisLed(kLedPass, 0);
    DisLed(kLedBusy, 1);
    JobRunning = 1;
    std::fflush(stdout);
    const pid_t pid = fork();
    ParentSide = pid;
    if (pid < 0) {
        Console("#SE:fork \n");
        Show(23, "SYS  ERR");
        JobRunning = 0;
        return;
    }
    if (pid == 0) {
        if (IsPlayer(Param.AlgKind)) {
            Console("#D:sp algo\n");
            char text[16];
            std::snprintf(text, sizeof text, "%d", index);
            Reply(kMsgOpStart, 1, text);
            if (Param.AlgKind <= 3) {
                ExecPlayer(ProjectName, OpName(index), Param.VccLevel, Param.VppLevel);
            }
            ExecSvf(ProjectName, Param.VccLevel, Param.VppLevel);
        }
        Console("#D:nm algo\n");
        ExecAlg(ProjectName, index);
    }
    ChildPid = pid;
    Console("#D:chldpid:%d\n", pid);
    ShowOpName(20, index, "...");
    const int result = WaitAlg(index);
    LcdClrLine(20);
    ShowOpName(20, index, "");
    JobRunning = 0;
    Show(33, result == 1 ? " OK" : result == 2 ? " CANCEL" : " FAIL");
    ResultLed(result);
    AfterJobReset();
    SendRunReply(index, result);
}
