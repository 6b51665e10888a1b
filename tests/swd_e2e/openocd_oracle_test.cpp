// OpenOCD as the independent side: after our program wrote the chip, OpenOCD (buspirate
// adapter, SWD, on the bridge over the same chip memory) dumps the same bytes; after OpenOCD
// wrote the chip, our Verify passes and our Read returns them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "capture.h"
#include "random_bytes.h"
#include "swd_board.h"

namespace {

constexpr uint32_t kLength = 0x4000;

// The bridge on the board's chip memory and one OpenOCD session against it; OpenOCD's output.
std::string OpenOcd(const SwdBoard& board, const std::vector<std::string>& commands) {
    const std::string root = board.Box().Root();
    const std::string link = root + "/buspirate";
    const std::string state = root + "/.board/cortexm-swd.mem";
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    const pid_t bridge = fork();
    if (bridge == 0) {
        dup2(out[1], 1);
        execl(BUSPIRATE_PATH, BUSPIRATE_PATH, "--link", link.c_str(), "--preset",
              board.Program().preset, "--state", state.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string ready;
    pollfd p{out[0], POLLIN, 0};
    char c;
    while (ready.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0 &&
           read(out[0], &c, 1) == 1)
        ready += c;
    std::string result;
    if (ready.rfind("ready", 0) != 0) {
        result = "bridge not ready: " + ready;
    } else {
        std::ofstream(root + "/swd.cfg") << "adapter driver buspirate\n"
                                            "buspirate port "
                                         << link
                                         << "\nbuspirate vreg 1\nbuspirate mode normal\n"
                                            "transport select swd\nadapter speed 400\n"
                                            "gdb_port disabled\ntcl_port disabled\n"
                                            "telnet_port disabled\n"
                                            "swd newdap chip cpu -enable\n"
                                            "dap create chip.dap -chain-position chip.cpu\n"
                                            "target create chip.cpu cortex_m -dap chip.dap\n";
        std::string cmd = "timeout 60 " OPENOCD_PATH " -f " + root + "/swd.cfg -c init";
        for (const std::string& c : commands) cmd += " -c '" + c + "'";
        cmd += " -c shutdown 2>&1";
        result = Capture(cmd);
    }
    kill(bridge, SIGTERM);
    waitpid(bridge, nullptr, 0);
    close(out[0]);
    return result;
}

TEST(OpenOcdOracle, DumpsWhatOurProgramWrote) {
    for (const SwdProgram* program : {&DualBank(), &SingleBank()}) {
        SwdBoard board(*program);
        const Bytes image = RandomBytes(kLength, 11);
        board.Box().WriteParam(SwdParam(0, kLength));
        const ProbeResult r = board.Run(std::to_string(kOpProgram), "_m1_", FromImage(image));
        ASSERT_EQ(r.status, 5) << board.FailInfo();
        const std::string dump = board.Box().Root() + "/dump.bin";
        const std::string out = OpenOcd(
            board, {"halt", "dump_image " + dump + " 0x08000000 " + std::to_string(kLength)});
        EXPECT_NE(out.find("SWD DPIDR 0x2ba01477"), std::string::npos) << out;
        EXPECT_EQ(board.Box().Read("/dump.bin"), image) << program->name << "\n" << out;
    }
}

TEST(OpenOcdOracle, VerifyAndReadMatchWhatOpenOcdWrote) {
    SwdBoard board(DualBank());
    const Bytes image = RandomBytes(kLength, 23);
    board.Box().Write("/image.bin", image);
    const std::string out =
        OpenOcd(board, {"halt", "mww 0x40023C04 0x45670123", "mww 0x40023C04 0xCDEF89AB",
                        "mww 0x40023C10 0x201",
                        "load_image " + board.Box().Root() + "/image.bin 0x08000000 bin",
                        "verify_image " + board.Box().Root() + "/image.bin 0x08000000 bin"});
    ASSERT_NE(out.find("verified " + std::to_string(kLength) + " bytes"), std::string::npos) << out;

    board.Box().WriteParam(SwdParam(0, kLength));
    EXPECT_EQ(board.Run(std::to_string(kOpVerify), "_m1_", FromImage(image)).status, 5)
        << board.FailInfo();
    const ProbeResult read = board.Run(std::to_string(kOpRead));
    ASSERT_EQ(read.status, 5) << board.FailInfo();
    ASSERT_FALSE(read.blocks.empty());
    EXPECT_EQ(read.blocks[0], image);
    Bytes other = image;
    other[0x2345] ^= 0x10;
    EXPECT_EQ(board.Run(std::to_string(kOpVerify), "_m1_", FromImage(other)).status, 1);
    EXPECT_EQ(board.FailInfo().substr(0, 9), "4:002344-");
}

}  // namespace
