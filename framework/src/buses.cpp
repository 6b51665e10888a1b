// Bus services: the I2C and SPI driver nodes (thin wrappers of one call each, within the
// drivers' block limits) and UART1 polled through its registers with explicit poll budgets.
#include "framework/buses.h"

#include <fcntl.h>

#include <cstdio>

#include "framework/regs.h"
#include "framework/windows.h"
#include "platform.h"

int IicFd = -1, SpiFd = -1, ComFd = -1, CanFd = -1;

namespace {

constexpr int kIicBlock = 64;
constexpr int kSpiBlock = 256;
constexpr int kBurstBytes = 16;
constexpr int kBurstPollsPerFactor = 12000;
constexpr uint32_t kRxReady = 0x01;
constexpr uint32_t kTxDone = 0x06;  // transmit buffer and transmitter empty

struct NodeKind {
    const char* path;
    const char* error;
    int* fd;
};

const NodeKind* KindOf(unsigned kind) {
    static const NodeKind kinds[] = {
        {"/dev/iic", "#Debug:open device iic error!\n", &IicFd},
        {"/dev/spi", "#Debug:open device spi error!\n", &SpiFd},
        {"/dev/ttyS1", "#Debug:open device com error!\n", &ComFd},
        {"/dev/can", "#Debug:open device can error!\n", &CanFd},
    };
    return kind >= kDevIic && kind <= kDevCan ? &kinds[kind - 1] : nullptr;
}

int Clip(int length, int limit) {
    return length < limit ? length : limit;
}

uint32_t UartStatus() {
    return GUartAddr.Read32(regs::UTRSTAT);
}
uint8_t UartByte() {
    return static_cast<uint8_t>(GUartAddr.Read32(regs::URXH));
}

}  // namespace

int DeviceOpen(unsigned kind) {
    const NodeKind* k = KindOf(kind);
    if (!k) {
        printf("#Error:DeviceOpen no such device\n");
        return -1;
    }
    // Every power-on of a handler asks again; the node stays open for the whole process.
    if (*k->fd >= 0) return 1;
    const int fd = plat::Open(k->path, O_RDWR | O_SYNC);
    if (fd < 0) {
        printf("%s", k->error);
        return -1;
    }
    *k->fd = fd;
    return 1;
}

int IicCtl1(int arg) {
    return plat::Ioctl(IicFd, 1, static_cast<unsigned long>(arg));
}
int IicCtl2(int arg) {
    return plat::Ioctl(IicFd, 2, static_cast<unsigned long>(arg));
}
int IicCtl4(int arg) {
    return plat::Ioctl(IicFd, 4, static_cast<unsigned long>(arg));
}

int IicSetClock(int frequency) {
    int range, base;
    if (frequency >= 195001 && frequency <= 1499999) {
        range = 1;
        base = 3125000;
    } else if (frequency >= 6001 && frequency <= 96999) {
        range = 0;
        base = 97656;
    } else {
        printf("#Error:iic clk is out of scope\n");
        return -1;
    }
    plat::Ioctl(IicFd, 7, static_cast<unsigned long>(range));
    plat::Ioctl(IicFd, 3, static_cast<unsigned long>(base / frequency - 1));
    return 0;
}

int IicWrite(const void* data, int length) {
    if (length < 0) return -1;
    return static_cast<int>(plat::Write(IicFd, data, static_cast<size_t>(Clip(length, kIicBlock))));
}

int IicRead(void* data, int length) {
    if (length < 0) return -1;
    return static_cast<int>(plat::Read(IicFd, data, static_cast<size_t>(Clip(length, kIicBlock))));
}

int SpiCtl1(int mode) {
    return plat::Ioctl(SpiFd, 1, static_cast<unsigned long>(mode));
}

int SpiSetClock(int frequency) {
    if (frequency <= 0) return -1;
    return plat::Ioctl(SpiFd, 2, static_cast<unsigned long>(25000000 / frequency - 1));
}

int SpiSendByte(unsigned byte) {
    return plat::Ioctl(SpiFd, 3, byte & 0xFF);
}

int SpiXferByte(int byte) {
    return plat::Ioctl(SpiFd, 4, static_cast<unsigned long>(byte & 0xFF)) & 0xFF;
}

int SpiWrite(const void* data, int length) {
    if (length < 0) return -1;
    return static_cast<int>(plat::Write(SpiFd, data, static_cast<size_t>(Clip(length, kSpiBlock))));
}

int SpiRead(void* data, int length) {
    if (length < 0) return -1;
    return static_cast<int>(plat::Read(SpiFd, data, static_cast<size_t>(Clip(length, kSpiBlock))));
}

int UartSet(int dataBits, int stopBits, char parity, int flowControl, int baud) {
    GUartAddr.Write32(regs::UCON, 0x245);
    GUartAddr.Write32(regs::UFCON, 0);
    if (dataBits < 5 || dataBits > 8) {
        printf(" UartSet databits invalid\n");
        return -1;
    }
    if (stopBits != 1 && stopBits != 2) {
        printf(" UartSet stopbits invalid\n");
        return -1;
    }
    uint32_t line = static_cast<uint32_t>(dataBits - 5) | (stopBits == 2 ? 0x04 : 0);
    switch (parity) {
        case 'N':
        case 'n':
            break;
        case 'O':
        case 'o':
            line |= 0x20;
            break;
        case 'E':
        case 'e':
            line |= 0x28;
            break;
        case 'F':
        case 'f':
            line |= 0x30;
            break;
        case 'G':
        case 'g':
            line |= 0x31;
            break;
        default:
            printf(" UartSet parity invalid\n");
            return -1;
    }
    GUartAddr.Write32(regs::ULCON, line);
    if (flowControl != 0 && flowControl != 1) {
        printf(" UartSet AFC invalid\n");
        return -1;
    }
    GUartAddr.Write32(regs::UMCON, flowControl == 1 ? 0x10 : 0);
    // A rate of 0 would divide by zero; above the UART clock the divider would be negative.
    if (baud <= 0 || baud > 3125000) {
        printf(" UartSet baudrate invalid\n");
        return -1;
    }
    GUartAddr.Write32(regs::UBRDIV, static_cast<uint32_t>(3125000 / baud - 1));
    return 1;
}

uint8_t UartRxReg() {
    return UartByte();
}

uint8_t UartRecvWait(int budget, int* timeout) {
    bool ready = false;
    for (int i = 0; i < budget && !ready; ++i) ready = (UartStatus() & kRxReady) != 0;
    if (!ready && timeout) *timeout = 1;
    return UartByte();
}

int UartRecvBurst(int factor, uint8_t* buffer) {
    int count = 0;
    const long polls = static_cast<long>(factor) * kBurstPollsPerFactor;
    for (long i = 0; i < polls && count < kBurstBytes; ++i) {
        if (UartStatus() & kRxReady) buffer[count++] = UartByte();
    }
    return count;
}

void UartSendWait(int byte, int budget, int* timeout) {
    GUartAddr.Write32(regs::UTXH, static_cast<uint32_t>(byte & 0xFF));
    for (int i = 0; i < budget; ++i) {
        if ((UartStatus() & kTxDone) == kTxDone) return;
    }
    if (timeout) *timeout = 1;
}

uint8_t UartRecv() {
    while (!(UartStatus() & kRxReady)) {
    }
    return UartByte();
}

void UartSend(int byte) {
    GUartAddr.Write32(regs::UTXH, static_cast<uint32_t>(byte & 0xFF));
    while ((UartStatus() & kTxDone) != kTxDone) {
    }
}
