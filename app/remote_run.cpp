#include "remote_run.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "app_state.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/fpga.h"
#include "framework/hostlink.h"
#include "framework/params.h"
#include "job.h"
#include "launch.h"
#include "panel.h"
#include "platform.h"
#include "records.h"

namespace {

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

void ShowOpName(int position, int index, const char* suffix) {
    char text[24];
    std::snprintf(text, sizeof text, "%.14s%s", OpName(index), suffix);
    Show(position, text);
}

// A native program has sent the end of a single operation itself; the control program sends it
// for AUTO, for players and in mode 5, where the program sends no records.
void SendRunReply(int index, const JobResult& result) {
    char text[40];
    std::snprintf(text, sizeof text, "%d", index);
    switch (result.kind) {
        case JobEnd::SysErr:
            Reply(kMsgError, 2);
            Console("#E:021,Sys Error\n");
            return;
        case JobEnd::Ok:
            if (index == 0) Reply(kMsgDone, 2, "0");
            if (HwVersion == 2 && index > 0 && WorkMode == 5) Reply(kMsgDone, 2, text);
            if (IsPlayer(Param.AlgKind)) Reply(kMsgDone, 2, text);
            return;
        case JobEnd::Cancel:
            Reply(kMsgDone, 3, text);
            return;
        case JobEnd::Fail:
            if (IsPlayer(Param.AlgKind)) {
                std::snprintf(text, sizeof text, "%d:000000-0000-0000", index);
                Reply(kMsgError, 1, text);
            } else {
                Reply(kMsgError, 1, result.failLine.data());
            }
            return;
        case JobEnd::NoChild:
            return;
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

void RunAlg(int index) {
    LcdClrLine(20);
    LcdClrLine(84);
    if (ParChanged && !ReloadParams()) return;
    ConfigureFpgaIfChanged();
    ShowOpName(20, index, "...");
    const JobResult result = RunJob({index, nullptr, kRemoteJob});
    if (result.kind == JobEnd::NoChild) {
        // No reply; the busy LED stays on.
        Console("#SE:fork \n");
        LcdClrLine(20);
        Show(23, "SYS  ERR");
        return;
    }
    LcdClrLine(20);
    ShowOpName(20, index, "");
    Show(33, result.status == 1 ? " OK" : result.status == 2 ? " CANCEL" : " FAIL");
    SendRunReply(index, result);
}
