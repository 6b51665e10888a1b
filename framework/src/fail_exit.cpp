// The two failure exits: the FailInfo line "%d:%s" in "/tmp/failinfo", then status 1.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/driver.h"
#include "framework/hostlink.h"
#include "framework/jobdata.h"
#include "framework/params.h"
#include "platform.h"

namespace {

// False when "/tmp/failinfo" cannot be opened.
bool WriteFailInfo(const char* text) {
    const int fd = plat::Open("/tmp/failinfo", O_RDWR);
    if (fd < 0) return false;
    ::ftruncate(fd, 0);
    char line[80];
    const int n = std::snprintf(line, sizeof line, "%d:%s\n", CurOp, text);
    plat::Write(fd, line,
                static_cast<size_t>(n < static_cast<int>(sizeof line) ? n : sizeof line - 1));
    plat::Close(fd);
    return true;
}

}  // namespace

void FailExit(int32_t a, int16_t b, int16_t c) {
    if ((Param.BlankRetry & 1) && BlankCheckRunning == 1) {
        BlankRetryPending = 1;
        return;
    }
    char text[40];
    // b and c are widened as signed values: a negative one shows as eight digits.
    std::snprintf(text, sizeof text, "%06X-%04X-%04X", static_cast<unsigned>(a),
                  static_cast<unsigned>(static_cast<int>(b)),
                  static_cast<unsigned>(static_cast<int>(c)));
    if (!WriteFailInfo(text)) std::printf("#Error:cann't open /tmp/failinfo\n");
    std::fflush(stdout);
    std::exit(kExitFailure);
}

void FatalExit(const char* text) {
    if (!WriteFailInfo(text ? text : "")) std::printf("#F:open /tmp/failinfo\n");
    if (WorkMode == 4 && SockFd >= 0) {
        ::close(SockFd);
        SockFd = -1;
    }
    std::fflush(stdout);
    std::exit(kExitFailure);
}
