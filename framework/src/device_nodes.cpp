// The device nodes of the board and the register windows mapped from "/dev/mem".
#include <fcntl.h>

#include <cstdio>

#include "framework/bringup.h"
#include "framework/windows.h"
#include "platform.h"

namespace {

constexpr const char* kMknodCommands[] = {
    "mknod /dev/mem c 1 1",     "mknod /dev/ttyS1 c 204 65", "mknod /dev/can c 51 0",
    "mknod /dev/usbcmd c 52 1", "mknod /dev/usbdat c 52 2",  "mknod /dev/spi c 54 0",
    "mknod /dev/lcd c 55 0",    "mknod /dev/key c 56 0",     "mknod /dev/Irq19 c 60 0",
    "mknod /dev/seldom c 61 0", "mknod /dev/encode c 62 0",
};

// A descriptor of 0 or below counts as a failure, as the board's start-up always has 0 open.
bool OpenNode(const char* path, int flags, int& fd, const char* errorLine) {
    fd = plat::Open(path, flags);
    if (fd <= 0) {
        printf("%s", errorLine);
        return false;
    }
    plat::Fcntl(fd, F_SETFD, FD_CLOEXEC);
    return true;
}

}  // namespace

int InitDevNodes() {
    for (const char* command : kMknodCommands) plat::System(command);
    if (!OpenNode("/dev/usbcmd", O_RDWR | O_SYNC, UsbCmdFd, "#E:open 1582 cmd \n")) return -1;
    if (!OpenNode("/dev/usbdat", O_RDWR | O_SYNC, UsbDatFd, "#E:open  1582 dat \n")) return -1;
    if (!OpenNode("/dev/key", O_RDWR, KeyFd, "#E:open key\n")) return -1;
    if (!OpenNode("/dev/lcd", O_RDWR, LcdFd, "#E:open lcd\n")) return -1;
    return 1;
}

int MapHwRegs() {
    MemFd = plat::Open("/dev/mem", O_RDWR | O_SYNC);
    if (MemFd < 0) {
        printf("#E: cann't open /dev/mem\n");
        return -1;
    }
    GIObaseAddr = plat::MapWindow(MemFd, regs::PHYS_GPIO, regs::WINDOW_SIZE);
    GBankAddr = plat::MapWindow(MemFd, regs::PHYS_FPGA_BANK, regs::WINDOW_SIZE);
    GMemCtlAddr = plat::MapWindow(MemFd, regs::PHYS_MEMCTL, regs::WINDOW_SIZE);
    GFpgaCtlAddr = plat::MapWindow(MemFd, regs::PHYS_FPGA_CTL, regs::WINDOW_SIZE);
    GBufbaseAddr = plat::MapWindow(MemFd, regs::PHYS_DATABUF, regs::DATABUF_SIZE);
    GUartAddr = plat::MapWindow(MemFd, regs::PHYS_UART1, regs::WINDOW_SIZE);
    GIntCtlAddr = plat::MapWindow(MemFd, regs::PHYS_INTCTL, regs::WINDOW_SIZE);
    plat::Fcntl(MemFd, F_SETFD, FD_CLOEXEC);

    if (!GIObaseAddr) return printf("#E:GIObaseAddr is NULL\n"), -1;
    if (!GBankAddr) return printf("#E:GBankAddr is NULL\n"), -1;
    if (!GBufbaseAddr) return printf("#E:GBufbaseAddr is NULL\n"), -1;
    if (!GUartAddr) return printf("#E:GUartAddr is NULL\n"), -1;
    return 1;
}

int EncodeIoctl(int code, int argument) {
    int fd = plat::Open("/dev/encode", O_RDWR);
    if (fd < 0) {
        printf("\t##\topen encode error!\t##\n");
        return -2;
    }
    int result =
        plat::Ioctl(fd, static_cast<unsigned long>(code), static_cast<unsigned long>(argument));
    plat::Close(fd);
    return result;
}
