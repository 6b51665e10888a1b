#include "job.h"

#include <unistd.h>

#include <cstdio>

#include "app_state.h"
#include "framework/driver.h"
#include "framework/hostlink.h"
#include "framework/params.h"
#include "launch.h"
#include "panel.h"
#include "records.h"
#include "watch.h"

namespace {

void AnnouncePlayer(const Job& job) {
    if (!job.front.announcesPlayer) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", job.index);
    Reply(kMsgOpStart, 1, text);
}

[[noreturn]] void StartChild(const Job& job) {
    const int kind = Param.AlgKind;
    if (kind >= 1 && kind <= 3) {
        Console("%s", job.front.playerLine);
        AnnouncePlayer(job);
        ExecPlayer(ProjectName, job.playerOp ? job.playerOp : OpName(job.index), Param.VccLevel,
                   Param.VppLevel);
    }
    if (IsPlayer(kind)) {
        Console("%s", job.front.svfLine);
        AnnouncePlayer(job);
        ExecSvf(ProjectName, Param.VccLevel, Param.VppLevel);
    }
    Console("%s", job.front.nativeLine);
    ExecAlg(ProjectName, job.index);
}

JobEnd EndOf(int status) {
    switch (status) {
        case 1:
            return JobEnd::Ok;
        case 2:
            return JobEnd::Cancel;
        case -1:
            return JobEnd::Fail;
        default:
            return JobEnd::SysErr;
    }
}

}  // namespace

JobResult RunJob(const Job& job) {
    DisLed(kLedFail, 0);
    DisLed(kLedPass, 0);
    DisLed(kLedBusy, 1);
    JobRunning = 1;
    std::fflush(stdout);
    const pid_t pid = fork();
    ParentSide = pid;
    if (pid < 0) {
        JobRunning = 0;
        return {JobEnd::NoChild, -1, {}};
    }
    if (pid == 0) StartChild(job);
    ChildPid = pid;
    Console("#D:chldpid:%d\n", pid);
    const int status = WaitAlg(job.index);
    JobRunning = 0;
    ResultLed(status);
    AfterJobReset(job.front.usbControl);
    JobResult result{EndOf(status), status, {}};
    if (result.kind == JobEnd::Fail)
        std::snprintf(result.failLine.data(), result.failLine.size(), "%s", FailLine);
    return result;
}
