// The driver of every algorithm program: argument parsing, set-up, and the run of one operation
// or of the AUTO sequence from the program's OpTable.
#include "framework/driver.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/bringup.h"
#include "framework/hostlink.h"
#include "framework/jobdata.h"
#include "framework/lcd.h"
#include "framework/params.h"
#include "framework/pins.h"
#include "framework/regs.h"
#include "framework/supply.h"
#include "framework/windows.h"

namespace {

constexpr int kNamePosition = 23;
constexpr int kNameLinePosition = 20;
constexpr int kShownNameChars = 12;
constexpr int kLanClientPort = 2100;
constexpr int kConnectTries = 10;

bool SendsOpRecords() {
    return WorkMode != 2 && WorkMode != 5;
}

void OpRecord(int code, int value, int index) {
    char text[12];
    std::snprintf(text, sizeof text, "%d", index);
    SendMsg(MakeMsg(code, value, text));
}

bool HasHandler(int index) {
    return index > 0 && index < OpCount() && OpTable[index].handler;
}

// Upper-cases the table's name in place and shows its first characters with "...".
void ShowOpName(int index) {
    char* name = OpTable[index].name;
    char shown[kShownNameChars + 4] = {};
    int n = 0;
    for (int i = 0; i < static_cast<int>(sizeof OpTable[index].name) && name[i]; ++i) {
        if (name[i] >= 'a' && name[i] <= 'z') name[i] = static_cast<char>(name[i] - 'a' + 'A');
        if (n < kShownNameChars) shown[n++] = name[i];
    }
    std::memcpy(shown + n, "...", 3);
    LcdWrite(kNamePosition, shown, n + 3);
}

bool IsBlankCheck(int index) {
    const char* name = OpTable[index].name;
    return std::strncmp(name, "BlankCheck", sizeof OpTable[index].name) == 0 ||
           std::strncmp(name, "blankcheck", sizeof OpTable[index].name) == 0;
}

void CallHandler(int index) {
    CurOp = index;
    BufCursor = 0;
    OpTable[index].handler();
}

// Mode 4: the program's own connection to the LAN server.
void ConnectLan() {
    ParentSide = 0;
    LinkLost = 1;
    SysSetting setting{};
    const int fd = plat::Open("/tmp/isp/sys/syssetting", O_RDWR);
    if (fd < 0) {
        std::printf("#E:open syssetting\n");
        std::fflush(stdout);
        std::exit(kExitSetupFailure);
    }
    plat::Read(fd, &setting, sizeof setting);
    plat::Close(fd);
    setting.cip[sizeof setting.cip - 1] = 0;
    setting.sip[sizeof setting.sip - 1] = 0;
    if (InitNet(setting.cip, kLanClientPort, setting.sip, setting.spt, 0) < 0) FailExit(0, 0, 0);
    std::printf("#DS:cip:%s: sip:%s: cpt:%d spt:%d\n", setting.cip, setting.sip, kLanClientPort,
                setting.spt);
    for (int i = 0; i < kConnectTries; ++i) {
        if (ConnectNet() != -1) {
            LinkLost = 0;
            return;
        }
        plat::Usleep(200000);
    }
    FailExit(0, 0x5953, 0x4554);
}

bool MapWindows() {
    struct {
        plat::RegWindow* window;
        uint32_t phys, size;
    } const windows[] = {
        {&GIObaseAddr, regs::PHYS_GPIO, regs::WINDOW_SIZE},
        {&GBankAddr, regs::PHYS_FPGA_BANK, regs::WINDOW_SIZE},
        {&GFpgaCtlAddr, regs::PHYS_FPGA_CTL, regs::WINDOW_SIZE},
        {&GBufbaseAddr, regs::PHYS_DATABUF, regs::DATABUF_SIZE},
        {&GUartAddr, regs::PHYS_UART1, regs::WINDOW_SIZE},
        {&GIntCtlAddr, regs::PHYS_INTCTL, regs::WINDOW_SIZE},
    };
    for (const auto& w : windows) {
        *w.window = plat::MapWindow(MemFd, w.phys, w.size);
        if (!*w.window) return false;
    }
    return true;
}

int RunSingle(const char* arg) {
    const int index = OpNumber(arg);
    if (!HasHandler(index)) return kExitBadOperation;
    CurOp = index;
    if (SendsOpRecords()) OpRecord(kMsgOpStart, 1, index);
    CallHandler(index);
    DelayMs(Param.OpDelay);
    if (SendsOpRecords()) OpRecord(kMsgDone, 2, index);
    return kExitSuccess;
}

int RunAuto() {
    if (SendsOpRecords()) OpRecord(kMsgOpStart, 1, 0);
    for (size_t i = 0; i < sizeof Param.AutoSeq && Param.AutoSeq[i]; ++i) {
        const char step[2] = {Param.AutoSeq[i], 0};
        const int index = OpNumber(step);
        if (!HasHandler(index)) return kExitBadOperation;
        CurOp = index;
        BlankCheckRunning = IsBlankCheck(index) ? 1 : 0;
        if (WorkMode == 1 || WorkMode == 2) {
            LcdWrite(kNameLinePosition, "                    ", 20);
            ShowOpName(index);
        }
        if (SendsOpRecords()) OpRecord(kMsgOpStart, 1, index);
        CallHandler(index);
        DelayMs(Param.OpDelay * 10);
        if ((Param.BlankRetry & 1) && BlankCheckRunning && BlankRetryPending) {
            const int between = Param.BlankRetry >> 1;
            // Cleared before the operation in between, so that a failure there ends the job
            // instead of being taken for the blank check's retry.
            Param.BlankRetry = 0;
            BlankRetryPending = 0;
            RunOp(between);
            CallHandler(index);
        }
        if (SendsOpRecords()) OpRecord(kMsgDone, 2, index);
    }
    return kExitSuccess;
}

}  // namespace

int OpCount() {
    int n = 0;
    while (std::strncmp(OpTable[n].name, "$", sizeof OpTable[n].name) != 0) ++n;
    return n;
}

int OpNumber(const char* text) {
    if (!text) return -1;
    const char c = text[0];
    if (c >= '0' && c <= '9') return static_cast<int>(std::strtol(text, nullptr, 10));
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void ApplyTags(const char* tags) {
    static const struct {
        const char* tag;
        int mode;
    } kModes[] = {{"_m1_", 1}, {"_m2_", 2},   {"_m4_", 4},
                  {"_m5_", 5}, {"_m10_", 10}, {"_m300_", 300}};
    for (const auto& m : kModes) {
        if (std::strstr(tags, m.tag)) {
            WorkMode = m.mode;
            break;
        }
    }
    if (std::strstr(tags, "_er1")) WriteBack = 1;
    HwVersion = std::strstr(tags, "_hv1") ? 1 : std::strstr(tags, "_hv2") ? 2 : 0;
}

void RunOp(int index) {
    if (!HasHandler(index)) {
        std::fflush(stdout);
        std::exit(kExitBadOperation);
    }
    if (SendsOpRecords()) OpRecord(kMsgOpStart, 1, index);
    ShowOpName(index);
    CallHandler(index);
    if (SendsOpRecords()) OpRecord(kMsgDone, 2, index);
}

int AlgMain(int argc, char** argv) {
    if (argc > 3 && argv[3]) {
        ApplyTags(argv[3]);
    } else {
        std::printf("@E:subpro no work mode is set\n");
        WorkMode = 0;
    }
    if (argc < 3) {
        std::printf("@E:subpro missing project or operation\n");
        return kExitSetupFailure;
    }
    std::snprintf(ProjectName, sizeof ProjectName, "%s", argv[1]);

    MemFd = plat::Open("/dev/mem", O_RDWR | O_SYNC);
    if (MemFd < 0) {
        std::printf("@E:subpro cann't open /dev/mem\n");
        return kExitSetupFailure;
    }
    if (!MapWindows()) {
        std::printf("@E:subpro map registers error!\n");
        return kExitSetupFailure;
    }
    UsbCmdFd = plat::Open("/dev/usbcmd", O_RDWR | O_SYNC);
    if (UsbCmdFd < 0) {
        std::printf("@E:subpro open device 1582 cmd error!\n");
        return kExitSetupFailure;
    }
    UsbDatFd = plat::Open("/dev/usbdat", O_RDWR | O_SYNC);
    if (UsbDatFd < 0) {
        std::printf("@E:subpro open device 1582 dat error!\n");
        return kExitSetupFailure;
    }
    LcdFd = plat::Open("/dev/lcd", O_RDWR);
    if (LcdFd < 0) std::printf("@E:subpro alg open lcd error!\n");

    if (WorkMode == 4) ConnectLan();

    // With no block loaded no handler can do useful work, and the file modes have no data.
    if (InitAlg() < 0) {
        std::printf("@E:subpro no parameter block\n");
        return kExitSetupFailure;
    }
    LoadParams();
    InitOverCurrentIrq();
    BlankCheckRunning = 0;
    BlankRetryPending = 0;

    if (WorkMode == 2) {
        KeyFd = plat::Open("/dev/key", O_RDWR);
        if (KeyFd < 0) std::printf("@E:subpro alg open key error!\n");
    }

    const int status = argv[2][0] == '0' ? RunAuto() : RunSingle(argv[2]);
    if (status != kExitSuccess) return status;

    if (WorkMode == 2 && PrjFd >= 0) {
        plat::Close(PrjFd);
        PrjFd = -1;
    }
    plat::Close(MemFd);
    plat::System("sync");
    std::fflush(stdout);
    return kExitSuccess;
}
