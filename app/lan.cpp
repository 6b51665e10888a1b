#include "lan.h"

#include <arpa/inet.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "alarm.h"
#include "app_state.h"
#include "framework/bringup.h"
#include "framework/hostlink.h"
#include "framework/lcd.h"
#include "panel.h"
#include "platform.h"
#include "records.h"
#include "settings.h"

namespace {

char PingAddress[16] = {};
constexpr int kEchoWaitMs = 500;  // ten tries 50 ms apart

void CopyAddress(char (&field)[16], const char* text) {
    std::snprintf(field, sizeof field, "%s", text);
}

}  // namespace

bool Ipv4Text(const char* text) {
    in_addr address{};
    return text && std::strlen(text) <= 15 && inet_pton(AF_INET, text, &address) == 1;
}

int SetLocalIp(const char* address) {
    // The address comes from the settings, which the PC can write: it reaches the shell
    // only as a checked dotted address.
    if (!Ipv4Text(address)) {
        Console("#E:bad local address:%.15s\n", address);
        return -1;
    }
    char command[64];
    std::snprintf(command, sizeof command, "ifconfig eth0 %s", address);
    return plat::System(command) == 0 ? 0 : -1;
}

void ReConnect() {
    LcdClrLine(84);
    Show(84, "CONNECTING");
    InitNet(Setting.cip, 2000, Setting.sip, Setting.spt, 1);
    static const char* const kDots[] = {".", "..", "...", "   "};
    int dots = 0;
    int led = kLedBusy;
    while (ConnectNet() == -1) {
        Show(94, "    ");
        Show(94, kDots[dots]);
        dots = (dots + 1) % 4;
        DisLed(led, 1);
        plat::Usleep(250000);
        DisLed(led, 0);
        led = led == kLedPass ? kLedBusy : led + 1;
    }
    LinkLost = 0;
    DisLed(kLedBusy, 0);
    DisLed(kLedFail, 0);
    DisLed(kLedPass, 1);
    LcdClrLine(84);
    Console("#D:ReConnect OK!\n");
}

void OnSigPipe(int signal) {
    Console("#D:Sys Get SIG %d\n", signal);
    LinkLost = 1;
}

int InitSigPipe() {
    struct sigaction action {};
    action.sa_handler = OnSigPipe;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGPIPE, &action, nullptr) != 0) {
        Console("#E:sigaction\n");
        return -1;
    }
    return 0;
}

void InitPing(const char* serverAddress) {
    CopyAddress(PingAddress, serverAddress);
}

int Ping() {
    const int result = Ipv4Text(PingAddress) && plat::Ping(PingAddress, kEchoWaitMs) == 1 ? 1 : -1;
    Console(result > 0 ? "~-~\n" : "~x~\n");
    return result;
}

void KeepAlive(int) {
    const int savedErrno = errno;
    if (LinkLost == 0 && !JobRunning) {
        if (Ping() > 0) {
            KeepAliveFails = 0;
        } else if (++KeepAliveFails > 1) {
            LinkLost = 1;
        }
    }
    SetAlarm(6, KeepAlive);
    errno = savedErrno;
}

void LanSet(const CmdRecord& cmd) {
    switch (cmd.P1) {
        case 1:
        case 2:
            if (std::strlen(cmd.Text) > 15) {
                // Cut, it would name another host.
                Console("#E:address too long:%s\n", cmd.Text);
                break;
            }
            CopyAddress(cmd.P1 == 1 ? Setting.cip : Setting.sip, cmd.Text);
            break;
        case 4:
            Setting.spt = cmd.P2;
            break;
        default:
            break;
    }
    SaveSysSetting();
}
