#include "logfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "app_state.h"
#include "framework/bringup.h"
#include "framework/hostlink.h"
#include "platform.h"
#include "records.h"
#include "settings.h"
#include "transfers.h"

int LogClass = 0;
int LogFd = 0;
long long LogSize = 0;

namespace {

constexpr char kLogPath[] = "/tmp/mmc/log.txt";

bool LogOpen() {
    return LogFd >= 1;
}

void CloseLog() {
    if (LogOpen()) plat::Close(LogFd);
    LogFd = 0;
}

long long MeasureLog() {
    struct stat st {};
    return plat::Stat(kLogPath, &st) == 0 ? st.st_size : -1;
}

void ReopenIfWasOpen(bool wasOpen) {
    if (wasOpen && InitLog() != 1) Console("#Sys Err:init log.txt\n");
}

}  // namespace

int InitLog() {
    LogClass = Setting.loglevel;
    LogSize = MeasureLog();
    if (LogSize < 0) {
        Console("#Dbg:log.txt not exist\n");
        LogSize = 0;
    }
    if (LogClass != 0) {
        LogFd = plat::Open(kLogPath, O_RDWR | O_APPEND | O_CREAT | O_SYNC | O_CLOEXEC, 0644);
        if (LogFd < 1) {
            Console("#Error:cann't open log file\n");
            LogFd = 0;
            return -1;
        }
        return 1;
    }
    plat::Truncate(kLogPath, 0);
    LogFd = -1;
    LogSize = 0;
    return 1;
}

void WriteLog(const char* line) {
    if (!SdIn || LogClass <= 0 || !LogOpen()) return;
    plat::Write(LogFd, line, std::strlen(line));
    ::fsync(LogFd);
}

void ReportLogFull() {
    const long long size = MeasureLog();
    if (size > kLogFullSize) {
        Console("#W:log is full\n");
        SendCode(kMsgLogFull, int(size > 0x7fffffff ? 0x7fffffff : size));
    }
}

void LogDeal(int id, int p1) {
    switch (id) {
        case 12:
            Console("set log class\n");
            LogClass = p1 > 1 ? 1 : p1;
            Setting.loglevel = LogClass;
            SaveSysSetting();
            return;
        case 13: {
            Console("get log file\n");
            const bool wasOpen = LogOpen();
            CloseLog();
            const int fd = plat::Open(kLogPath, O_RDWR);
            if (fd >= 0) {
                SendFile(fd, p1);
                plat::Close(fd);
            } else {
                Console("#Sys Err:open log.txt\n");
            }
            ReopenIfWasOpen(wasOpen);
            return;
        }
        case 14: {
            Console("clear log file\n");
            const bool wasOpen = LogOpen();
            CloseLog();
            plat::Truncate(kLogPath, 0);
            ReopenIfWasOpen(wasOpen);
            SyncFiles();
            return;
        }
        case 15: {
            Console("get log file info\n");
            long long size = MeasureLog();
            if (size < 0) {
                Console("#Sys Err:open log.txt\n");
                size = 0;
            }
            SendCode(kMsgLogSize, int(size));
            return;
        }
        default:
            Console("#Dbg:invalid  log deal\n");
            return;
    }
}
