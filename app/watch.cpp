#include "watch.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "alarm.h"
#include "app_state.h"
#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/hostlink.h"
#include "framework/regs.h"
#include "framework/windows.h"
#include "lan.h"
#include "launch.h"
#include "logfile.h"
#include "panel.h"
#include "platform.h"
#include "records.h"

namespace {

constexpr int kEchoTicks = 150;

void KillChild(const char* killed, const char* failed) {
    if (kill(ChildPid, SIGKILL) == 0) {
        Console(killed, int(ChildPid));
    } else {
        Console("%s", failed);
    }
}

// The FailInfo line of an exit status that is neither success nor an operation failure, in the
// form a program writes its own.
void SetupFailureLine(int index, int status) {
    std::snprintf(FailLine, sizeof FailLine, "%d:%s\n", index,
                  status == kExitBadOperation ? "BAD OPERATION" : "ALGO SETUP FAIL");
}

// The run line's failure suffix: the failure line brings its newline; one cut short (or a
// file without one) gets it here, so that the next log line starts on a line of its own.
void FailureSuffix(char* out, size_t room) {
    const size_t length = std::strlen(FailLine);
    const bool ended = length > 0 && FailLine[length - 1] == '\n';
    std::snprintf(out, room, ":F:%s%s", FailLine, ended ? "" : "\n");
}

}  // namespace

int AlgExitStaus() {
    FILE* f = plat::Fopen("/tmp/failinfo", "r");
    if (!f) {
        Console("#E:AlgExitStaus cann't open %s\n", "/tmp/failinfo");
        return -1;
    }
    // The first line, up to and with its newline, of at most 38 characters.
    if (!std::fgets(FailLine, 39, f)) FailLine[0] = 0;
    Console("#D:AlgExitStaus alg exit staus :%s\n", FailLine);
    std::fclose(f);
    return 1;
}

void Sig_f(int) {
    const int savedErrno = errno;
    Console("~\n");
    if (kill(ChildPid, 0) != 0) {
        Console("#D:subpro over\n");
        errno = savedErrno;
        return;
    }
    if (WorkMode == 1 || WorkMode == 4 || WorkMode == 5) {
        CmdRecord cmd{};
        if (WorkMode == 1) {
            ReadCmd(cmd);
        } else {
            const ssize_t n = SockFd >= 0 ? recv(SockFd, &cmd, sizeof cmd, MSG_DONTWAIT) : 0;
            if (n == 0) {
                Console("#D:ser close\n");
                LinkLost = 1;
            }
            if (WatchTicks > kEchoTicks && LinkLost == 0) {
                Console("\n-ping ");
                if (Ping() <= 0) LinkLost = 1;
                WatchTicks = 0;
            }
            if (LinkLost == 1) {
                kill(ChildPid, SIGKILL);
                errno = savedErrno;
                return;
            }
            ++WatchTicks;
        }
        if (cmd.Id == 5) {
            KillChild("#D:%d ps killed\n", "#E:sub ps kill.\n");
            errno = savedErrno;
            return;
        }
    } else if (GetKey() == kKeyEsc) {
        KillChild("#D:menu %d ps killed\n", "#E:menu sub ps kill\n");
        errno = savedErrno;
        return;
    }
    SetAlarm(2, Sig_f);
    errno = savedErrno;
}

int WaitAlg(int index) {
    Console("#D:Parent running\n");
    char runLine[96];
    int used = std::snprintf(runLine, sizeof runLine, "OP:%s", OpName(index));
    SetAlarm(0.5, Sig_f);
    int status = 0;
    pid_t ended;
    do {
        ended = waitpid(ChildPid, &status, 0);
    } while (ended < 0 && errno == EINTR);
    StopAlarm();

    int result;
    const char* suffix;
    char failed[kFailLineSize + 8];
    if (ended < 0) {
        // The child is not ours to wait for any more; nothing is known of its end.
        Console("algo sys error,wtermsig :%d\n", 0);
        suffix = ":F:sys\n";
        result = -2;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kExitFailure) {
        LastResult = 0;
        AlgExitStaus();
        FailureSuffix(failed, sizeof failed);
        suffix = failed;
        Console("#D:alg exit error\n");
        result = -1;
    } else if (WIFEXITED(status) && (WEXITSTATUS(status) == kExitSetupFailure ||
                                     WEXITSTATUS(status) == kExitBadOperation)) {
        LastResult = 0;
        SetupFailureLine(index, WEXITSTATUS(status));
        FailureSuffix(failed, sizeof failed);
        suffix = failed;
        Console("#D:alg exit status %d\n", WEXITSTATUS(status));
        result = -1;
    } else if (WIFEXITED(status)) {
        LastResult = 1;
        suffix = ":S\n";
        Console("#D:alg exit 0 ok\n");
        result = 1;
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        LastResult = 2;
        suffix = ":B\n";
        Console("#Dbg:Alg broken\n");
        result = 2;
    } else {
        suffix = ":F:sys\n";
        Console("algo sys error,wtermsig :%d\n", WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        result = -2;
    }
    std::snprintf(runLine + used, sizeof runLine - size_t(used), "%s", suffix);
    WriteLog(runLine);
    return result;
}

void AfterJobReset(bool usbControl) {
    if (usbControl) plat::Ioctl(UsbCmdFd, 4, 0);
    const uint32_t mask = GIntCtlAddr.Read32(regs::INTMSK);
    GIntCtlAddr.Write32(regs::INTMSK, mask & ~(regs::INTMSK_TIMER4 | regs::INTMSK_EINT8_23));
    AllVxxOff();
}
