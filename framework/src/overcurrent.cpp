// The over-current interrupt: "/dev/Irq19" signals the algorithm process, which switches the
// target off and ends the job as failed.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "framework/driver.h"
#include "framework/hostlink.h"
#include "framework/jobdata.h"
#include "framework/lcd.h"
#include "framework/pins.h"
#include "framework/supply.h"
#include "framework/windows.h"
#include "platform.h"

int IrqFd = -1;

namespace {
constexpr unsigned long kIrqStatus = 1, kIrqAck = 3;
constexpr int32_t kErrOverCurrent = 17;
}  // namespace

void InitOverCurrentIrq() {
    IrqFd = plat::Open("/dev/Irq19", O_RDWR);
    if (IrqFd <= 0) return;
    struct sigaction sa {};
    sa.sa_handler = OnOverCurrent;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGIO, &sa, nullptr);
    plat::Fcntl(IrqFd, F_SETOWN, getpid());
    plat::Fcntl(IrqFd, F_SETFL, plat::Fcntl(IrqFd, F_GETFL) | O_ASYNC);
}

void OnOverCurrent(int signal) {
    if (signal != SIGIO) return;
    int status = plat::Ioctl(IrqFd, kIrqStatus, 0);
    printf("#D:Irq sig:%d\n", status);
    plat::Ioctl(IrqFd, kIrqAck, 0);

    PowerSwitch(0, 0);
    PowerSwitch(2, 0);
    PowerSwitch(1, 0);
    SendMsg(MakeMsg(kMsgError, kErrOverCurrent, ""));
    LcdClear();
    LcdWrite(64, "CURRENT OVER!!!", 15);

    GFpgaCtlAddr.Write8(regs::FPGA_CTL_OVERCUR, 1);
    DelayMs(2);
    GFpgaCtlAddr.Write8(regs::FPGA_CTL_OVERCUR, 0);

    // A blank check with the retry armed would make FailExit return into the interrupted
    // handler with the target unpowered; an over-current always ends the job.
    BlankCheckRunning = 0;
    FailExit(0, 0, 0);
}
