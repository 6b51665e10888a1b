// Target supplies: the switches, the serial DAC that sets the levels, and in the Agilent DLL
// mode the requests to the tester, which then feeds channels 0 and 1 itself.
#include "framework/supply.h"

#include <fcntl.h>

#include <cstdio>

#include "framework/driver.h"
#include "framework/hostlink.h"
#include "framework/pins.h"
#include "framework/windows.h"
#include "platform.h"
#include "port_bits.h"

namespace {

constexpr uint32_t PB = regs::GPBCON, PD = regs::GPDCON;
constexpr int kDacData = 0, kDacClock = 1, kDacFrame = 2;  // GPB0, GPB1, GPB2
constexpr int kSwitchVpp = 5, kSwitchVcc = 4;              // GPD5, GPD4
constexpr int kTesterMode = 300;
constexpr int32_t kAckSwitch = 1, kAckLevel = 2;

struct TesterRequest {
    const char* waitLine;
    const char* gotLine;
    int32_t ack;
};
constexpr TesterRequest kSwitchRequest{" @algo wait i3070 Out vxx\n", "@algo get i3070 Out vxx\n",
                                       kAckSwitch};
constexpr TesterRequest kLevelRequest{" @algo wait i3070 set vxx\n", "@algo get i3070 set vxx\n",
                                      kAckLevel};

bool TesterChannel(int channel) {
    return WorkMode == kTesterMode && (channel == 0 || channel == 1);
}

// The tester opens its end of the pipe when it has done what was asked; opening blocks till then.
void AskTester(int32_t code, int channel, const char* text, const TesterRequest& request) {
    SendMsg(MakeMsg(code, channel, text));
    printf("%s", request.waitLine);
    fflush(stdout);
    int fd = plat::Open("/tmp/Agilent_fifo", O_RDONLY);
    if (fd < 0) {
        printf("Err:sub open fifo\n");
        return;
    }
    int32_t answer = 0;
    if (plat::Read(fd, &answer, sizeof answer) == static_cast<ssize_t>(sizeof answer) &&
        answer == request.ack)
        printf("%s", request.gotLine);
    plat::Close(fd);
}

// The DAC code of a level, each channel with its own cap. Negative levels (a PC command can
// carry any number) count as 0: wrapped into the 8-bit code they would ask for nearly full
// voltage.
int DacCode(int channel, int level) {
    if (level < 0) level = 0;
    int value = 0;
    switch (channel) {
        case 0:
            value = level <= 180 ? level - 1 : 180;
            break;
        case 1:
            value = level <= 120 ? level : 120;
            break;
        case 2:
            value = level <= 50 ? level : 50;
            if (HwVersion == 1 || HwVersion == 2) value *= 5;
            break;
        default:
            value = 0;
            break;
    }
    int code = value + 6;
    // Level 50 of channel 2 on the later boards would be 256, which the 8-bit field turns into 0.
    return code > 255 ? 255 : code;
}

}  // namespace

int DacWord(int channel, int code) {
    if (channel < 0 || channel > 3) {
        printf("DA Port Select Error\n");
        return -1;
    }
    return channel << 14 | 1 << 13 | (code & 0xFF) << 4;
}

void DacWrite(int channel, int level) {
    int word = DacWord(channel, DacCode(channel, level));
    if (word < 0) return;
    portbits::Level(PB, kDacFrame, 0);
    for (int bit = 15; bit >= 0; --bit) {
        portbits::Level(PB, kDacClock, 1);
        portbits::Level(PB, kDacData, word >> bit & 1);
        portbits::Level(PB, kDacClock, 0);
        DelayUs(1);
    }
    portbits::Level(PB, kDacFrame, 1);
}

void PowerSwitch(int channel, int on) {
    if (channel < 0 || channel > 2) return;
    if (TesterChannel(channel)) {
        AskTester(kMsgSupplySwitch, channel, on ? "On" : "Off", kSwitchRequest);
        return;
    }
    switch (channel) {
        case 0:
            portbits::Level(PD, kSwitchVpp, on == 1);
            break;
        case 1:
            portbits::Level(PD, kSwitchVcc, on == 1);
            break;
        default:
            GFpgaCtlAddr.Write8(regs::FPGA_CTL_SUPPLY2, static_cast<uint8_t>(on));
            break;
    }
}

void SetLevel(int channel, int level) {
    if (TesterChannel(channel)) {
        char text[12];
        snprintf(text, sizeof text, "%d", level);
        AskTester(kMsgSupplyLevel, channel, text, kLevelRequest);
        return;
    }
    DacWrite(channel, level);
}
