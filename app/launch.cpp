#include "launch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_state.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/hostlink.h"
#include "framework/jobdata.h"
#include "framework/lcd.h"
#include "framework/params.h"
#include "framework/pins.h"
#include "framework/regs.h"
#include "framework/supply.h"
#include "framework/windows.h"
#include "platform.h"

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

void PowerTarget(int vcc, int vpp) {
    SetLevel(0, vpp);
    SetLevel(1, vcc);
    SetLevel(2, vcc);
    PowerSwitch(1, 1);
    PowerSwitch(2, 1);
    PowerSwitch(0, 1);
}

}  // namespace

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
