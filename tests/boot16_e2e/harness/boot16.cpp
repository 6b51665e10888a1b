/*
 * Starts the boot-loader programs on a simulated board and turns what they leave behind into
 * values a test can compare. A run comes back as a ProgramResult, which the text helpers and the
 * failure check read. Work on the board's registers goes through a forked child instead, and only
 * its exit status returns to the test.
 */
#include "boot16.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "framework/framework.h"
#include "platform.h"
#include "project_file.h"

namespace {

// Runs f in a child process on the board; its exit status.
template <typename F>
int OnBoard(const TestBoard& board, F f) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("BOARD_SIM_ROOT", board.Root().c_str(), 1);
        // _exit skips the exit handlers and unflushed output inherited from the test, which could
        // otherwise run or print twice. Only the low 8 bits of f's result reach the parent.
        _exit(f());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProgramResult RunOn(const TestBoard& board, const char* program, const std::string& op,
                    const PcData& pcData) {
    return board.Run(
        {.program = program, .op = op, .pcData = pcData, .limit = std::chrono::seconds(60)});
}

ProgramResult RunFromProject(const TestBoard& board, const char* program, const std::string& op,
                             const ParamBlock& param, const Bytes& image) {
    board.WriteParam(param);
    board.Write("/tmp/mmc/job.prj", BuildProjectFile(param, {image}));
    return board.Run(
        {.program = program, .op = op, .tags = "_m10_", .limit = std::chrono::seconds(60)});
}

void JobReset(const TestBoard& board) {
    const int status = OnBoard(board, [] {
        if (MapHwRegs() != 1) return 1;
        for (int channel = 0; channel < 3; ++channel) DacWrite(channel, 0);
        for (int channel = 0; channel < 3; ++channel) PowerSwitch(channel, 0);
        return 0;
    });
    // Going on would start the next run on a board that may still be powered.
    if (status != 0) std::abort();
}

uint32_t IntMaskBits(const TestBoard& board) {
    const int bits = OnBoard(board, [] {
        const int fd = plat::Open("/dev/mem", O_RDWR | O_SYNC);
        const plat::RegWindow w = plat::MapWindow(fd, regs::PHYS_INTCTL, regs::WINDOW_SIZE);
        const uint32_t mask = w.Read32(regs::INTMSK);
        // An exit status holds 8 bits, too few for 0x4000, so the two mask bits travel as 1 and 2
        // and are widened again below. A child that dies gives -1, which reads as both bits set.
        return (mask & regs::INTMSK_TIMER4 ? 1 : 0) | (mask & regs::INTMSK_EINT8_23 ? 2 : 0);
    });
    return (bits & 1 ? regs::INTMSK_TIMER4 : 0) | (bits & 2 ? regs::INTMSK_EINT8_23 : 0);
}

std::string Text(const ProgramResult& r) {
    std::string all;
    for (const std::string& rec : r.records) all += rec + "\n";
    return all + r.out;
}

std::vector<std::string> Texts(const ProgramResult& r) {
    std::vector<std::string> texts;
    for (const std::string& rec : r.records) {
        // Matches at position 0 only, then cuts the six characters of the prefix: "139/0/ID Code
        // Error!" gives "ID Code Error!".
        if (rec.rfind("139/0/", 0) == 0) texts.push_back(rec.substr(6));
    }
    return texts;
}

void ExpectFailure(const ProgramResult& r, const TestBoard& board, const std::string& failInfo,
                   const std::string& text) {
    EXPECT_EQ(r.status, 1) << Text(r);
    EXPECT_EQ(board.FailInfo(), failInfo) << Text(r);
    const std::vector<std::string> texts = Texts(r);
    if (text.empty()) {
        EXPECT_TRUE(texts.empty()) << Text(r);
    } else {
        ASSERT_FALSE(texts.empty()) << Text(r);
        EXPECT_EQ(texts.back(), text);
    }
}
