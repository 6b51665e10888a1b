// The framework's CAN services on the board, one step per pair of arguments, in order:
//   ids TX,RX      CanCtl with codes 1 and 2        rate S    CanSetRate(S)
//   ctl4 A         CanCtl4(A)                       ctl9 A    CanCtl9(A)
//   send FILE      CanSend of the file's bytes      read N    Can_Read of N bytes
//   recv N,MS      Can_Recv of N bytes with time-out MS
//   timed FILE     CanSend as send, with the virtual time it took
// Run on a test board, which has the node as the control program's start-up makes it. Each
// step prints "NAME = RESULT"; read also prints the bytes in hex and recv the virtual time it
// took ("after US us").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/framework.h"

namespace {

void PrintHex(const uint8_t* bytes, int n) {
    for (int i = 0; i < n; ++i) std::printf("%02x", bytes[i]);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (DeviceOpen(kDevCan) != 1) return 2;
    std::vector<uint8_t> buffer(8192);
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string step = argv[i];
        const char* arg = argv[i + 1];
        if (step == "ids") {
            int tx = 0, rx = 0;
            std::sscanf(arg, "%i,%i", &tx, &rx);
            CanCtl(tx, 1);
            CanCtl(rx, 2);
        } else if (step == "rate") {
            std::printf("CanSetRate = %d\n", CanSetRate(std::atoi(arg)));
        } else if (step == "ctl4") {
            std::printf("CanCtl4 = %d\n", CanCtl4(std::atoi(arg)));
        } else if (step == "ctl9") {
            std::printf("CanCtl9 = %d\n", CanCtl9(std::atoi(arg)));
        } else if (step == "send" || step == "timed") {
            std::ifstream in(arg, std::ios::binary);
            const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in),
                                            std::istreambuf_iterator<char>()};
            const uint64_t start = plat::MonotonicUs();
            const int result = CanSend(data.data(), static_cast<int>(data.size()));
            if (step == "send")
                std::printf("CanSend = %d\n", result);
            else
                std::printf("CanSend = %d after %llu us\n", result,
                            static_cast<unsigned long long>(plat::MonotonicUs() - start));
        } else if (step == "read") {
            const int n = std::atoi(arg);
            std::memset(buffer.data(), 0xEE, buffer.size());
            std::printf("Can_Read = %d\n", Can_Read(buffer.data(), n));
            PrintHex(buffer.data(), n > 0 && n < 8192 ? n : 0);
        } else if (step == "recv") {
            int n = 0, ms = 0;
            std::sscanf(arg, "%d,%d", &n, &ms);
            const uint64_t start = plat::MonotonicUs();
            const int got = Can_Recv(buffer.data(), n, ms);
            std::printf("Can_Recv = %d after %llu us\n", got,
                        static_cast<unsigned long long>(plat::MonotonicUs() - start));
        }
        std::fflush(stdout);
    }
    return 0;
}
