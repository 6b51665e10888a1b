#include "lan.h"

#include <arpa/inet.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

// The echo keep-alive: one raw socket for the process, one packet buffer that every request
// is built in, the server as its destination and the process id as its identifier.
constexpr int kEchoReceiveBuffer = 51200;
constexpr int kEchoTries = 10;
constexpr useconds_t kEchoTryWaitUs = 50000;
int EchoFd = -1;
in_addr EchoTo{};
uint16_t EchoId = 0;
uint8_t EchoPacket[64] = {};

void CopyAddress(char (&field)[16], const char* text) {
    std::snprintf(field, sizeof field, "%s", text);
}

void PutLe16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void PutLe32(uint8_t* at, uint32_t value) {
    PutLe16(at, uint16_t(value));
    PutLe16(at + 2, uint16_t(value >> 16));
}

uint16_t Le16(const uint8_t* at) {
    return uint16_t(at[0] | at[1] << 8);
}

// The Internet checksum (RFC 1071): the one's complement of the one's complement sum of the
// big-endian 16-bit words, stored big-endian.
void PutInternetChecksum(uint8_t* packet, size_t length, size_t at) {
    packet[at] = packet[at + 1] = 0;
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) sum += uint32_t(packet[i] << 8 | packet[i + 1]);
    if (length & 1) sum += uint32_t(packet[length - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    packet[at] = uint8_t(~sum >> 8);
    packet[at + 1] = uint8_t(~sum);
}

// The echo request: type 8, code 0, the identifier, sequence 0 and the send time in the
// board's own byte order, the data as the buffer holds it.
void BuildEchoRequest() {
    EchoPacket[0] = 8;
    EchoPacket[1] = 0;
    PutLe16(EchoPacket + 4, EchoId);
    PutLe16(EchoPacket + 6, 0);
    timeval now{};
    gettimeofday(&now, nullptr);
    PutLe32(EchoPacket + 8, uint32_t(now.tv_sec));
    PutLe32(EchoPacket + 12, uint32_t(now.tv_usec));
    PutInternetChecksum(EchoPacket, sizeof EchoPacket, 2);
}

// A received packet (IP header first) is the reply when it is an echo reply of our identifier.
bool IsOurReply(const uint8_t* packet, ssize_t length) {
    const ssize_t ipHeader = (packet[0] & 0x0F) * 4;
    if (length - ipHeader < 8) {
        Console("ICMP packets's length is less than 8\n");
        return false;
    }
    const uint8_t* icmp = packet + ipHeader;
    return icmp[0] == 0 && Le16(icmp + 4) == EchoId;
}

}  // namespace

bool Ipv4Text(const char* text) {
    in_addr address{};
    return text && std::strlen(text) <= 15 && inet_pton(AF_INET, text, &address) == 1;
}

int SetLocalIp(const char* address) {
    // A malformed address in the settings would set the interface to 255.255.255.255.
    if (!Ipv4Text(address)) {
        Console("#E:bad local address:%.15s\n", address);
        return -1;
    }
    in_addr local{};
    local.s_addr = inet_addr(address);
    return plat::SetInterfaceAddress("eth0", local);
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
    const int fd = plat::OpenRawSocket("icmp", kEchoReceiveBuffer);
    if (fd == plat::kNoProtocol) {
        std::perror("getprotobyname");
        std::exit(1);
    }
    if (fd < 0) {
        std::perror("raw socket error\n");
        std::exit(1);
    }
    EchoFd = fd;
    EchoTo.s_addr = inet_addr(serverAddress);
    EchoId = uint16_t(getpid());
}

int Ping() {
    BuildEchoRequest();
    if (plat::SendRaw(EchoFd, EchoPacket, sizeof EchoPacket, EchoTo) < 0)
        Console("#E:ICMP sendto:%d(%s)\n", errno, std::strerror(errno));
    int result = -1;
    uint8_t packet[512] = {};
    for (int tries = 0; tries < kEchoTries;) {
        const ssize_t got = plat::ReceiveRaw(EchoFd, packet, sizeof packet);
        if (got >= 0) {
            // Another packet (another process's echo, any ICMP) costs no try.
            if (IsOurReply(packet, got)) {
                result = 1;
                break;
            }
            continue;
        }
        if (errno != EINTR && errno != EAGAIN) {
            Console("#E:ICMP recvfrom:%d(%s)\n", errno, std::strerror(errno));
            break;
        }
        ++tries;
        plat::Usleep(kEchoTryWaitUs);
    }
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
