// Ranges the buffer cannot hold, buffers that arrive short, and transfers failing while
// FailExit returns (the AUTO blank-check retry).
#include <gtest/gtest.h>

#include <algorithm>

#include "project_file.h"
#include "random_bytes.h"
#include "swd_board.h"

namespace {

bool Sent(const ProbeResult& r, const std::string& record) {
    return std::find(r.records.begin(), r.records.end(), record) != r.records.end();
}

// A range longer than the 2 MiB buffer is refused before any data is asked for or any word
// is written, whichever bound of area 0 gives it.
TEST(Ranges, LongerThanTheBufferIsRefused) {
    const struct {
        const SwdProgram& program;
        int64_t start, length;
    } cases[] = {
        {DualBank(), 0, 0x201000},
        {DualBank(), 0x1000, 0x200004},
        {SingleBank(), 0x1000, 0x201000},
    };
    for (const auto& c : cases) {
        for (int op : {kOpProgram, kOpVerify, kOpRead, kOpBlankCk}) {
            SwdBoard board(c.program);
            board.Box().WriteParam(SwdParam(c.start, c.length));
            const ProbeResult r = board.Run(std::to_string(op));
            EXPECT_EQ(r.status, 1) << c.program.name << " op " << op;
            EXPECT_EQ(board.FailInfo(), std::to_string(op) + ":Range exceeds buffer\n")
                << c.program.name << " op " << op;
            EXPECT_FALSE(Sent(r, "132/" + std::to_string(c.length) + "/"));
            EXPECT_EQ(board.Flash(0, 0x4000), Bytes(0x4000, 0xFF));
        }
    }
}

// "5:000800-1234-FFFFFFFF": a blank check's failure at the block at offset with the word read.
std::string BlankFailure(int op, int64_t offset, const Bytes& word) {
    char line[40];
    std::snprintf(line, sizeof line, "%d:%06X-%04X-FFFFFFFF\n", op, unsigned(offset),
                  int(int16_t(word[0] | word[1] << 8)));
    return line;
}

// On a blank chip, with the parameter block for image at chip offset from: BlankCk passes,
// Program writes the image there and nothing around it, Verify passes and Read returns it.
void RoundTrip(const SwdBoard& board, int64_t from, const Bytes& image) {
    const auto length = static_cast<int64_t>(image.size());
    EXPECT_EQ(board.Run(std::to_string(kOpBlankCk)).status, 5) << board.FailInfo();
    ASSERT_EQ(board.Run(std::to_string(kOpProgram), "_m1_", FromImage(image, from)).status, 5)
        << board.FailInfo();
    EXPECT_EQ(board.Flash(uint32_t(from), image.size()), image);
    EXPECT_EQ(board.Flash(0, size_t(from)), Bytes(size_t(from), 0xFF)) << "written before";
    EXPECT_EQ(board.Flash(uint32_t(from + length), 0x400), Bytes(0x400, 0xFF)) << "written past";
    EXPECT_EQ(board.Run(std::to_string(kOpVerify), "_m1_", FromImage(image, from)).status, 5)
        << board.FailInfo();
    const ProbeResult read = board.Run(std::to_string(kOpRead));
    ASSERT_EQ(read.status, 5) << board.FailInfo();
    ASSERT_FALSE(read.blocks.empty());
    EXPECT_EQ(read.blocks[0], image);
}

// Only the length must be whole 4 KiB blocks: a range from 0x800 runs its blocks from there,
// each crossing a 4 KiB boundary of the flash, and every handler reaches exactly that range.
TEST(Ranges, StartOffBlockBoundary) {
    constexpr int64_t kFrom = 0x800;
    SwdBoard board(DualBank());
    const Bytes image = RandomBytes(0x2000, 31);
    board.Box().WriteParam(SwdParam(kFrom, int64_t(image.size())));
    RoundTrip(board, kFrom, image);
    // The word at chip offset 0x1404, past the 4 KiB boundary inside the first block.
    Bytes other = image;
    other[0x1404 - kFrom] ^= 0x01;
    EXPECT_EQ(board.Run(std::to_string(kOpVerify), "_m1_", FromImage(other, kFrom)).status, 1);
    EXPECT_EQ(board.FailInfo().substr(0, 9), "4:001404-");
    EXPECT_EQ(board.Run(std::to_string(kOpBlankCk)).status, 1);
    EXPECT_EQ(board.FailInfo(), BlankFailure(kOpBlankCk, kFrom, image));
}

// Ranges the programs cannot use, refused before anything is asked for or written: a start off
// a word, ranges that leave the address space, and an AreaEnd whose end would overflow.
TEST(Ranges, UnusableStartsRefused) {
    const struct {
        int64_t start, last;  // AreaStart and AreaEnd of area 0
        const char* failInfo;
    } cases[] = {
        {0x802, 0x2801, "2:Range start not word-aligned\n"},
        {0xF8000000, 0xF8000FFF, "2:Range exceeds address space\n"},
        // The end after this AreaEnd does not fit in 64 bits: refused, without overflowing.
        {0x7FFFFFFFFFFFF000, 0x7FFFFFFFFFFFFFFF, "2:Range not in 4K blocks\n"},
        {-0x1000, -1, "2:Range exceeds address space\n"},
    };
    for (const auto& c : cases) {
        SwdBoard board(DualBank());
        ParamBlock p = SwdParam(0, 0x1000);
        p.AreaStart[0] = c.start;
        p.AreaEnd[0] = c.last;
        board.Box().WriteParam(p);
        const ProbeResult r = board.Run(std::to_string(kOpProgram));
        EXPECT_EQ(r.status, 1) << c.start;
        EXPECT_EQ(board.FailInfo(), c.failInfo) << c.start;
        EXPECT_FALSE(Sent(r, "132/4096/")) << c.start;
        EXPECT_EQ(board.Flash(0, 0x4000), Bytes(0x4000, 0xFF)) << c.start;
    }
}

// A chip whose MEM-AP wraps its address auto-increment at 1 KiB, as the debug architecture
// allows: every program's Program, Verify, Read and blank check cover their range, the
// dual-bank one from a start off the 1 KiB boundary too.
TEST(Ranges, AutoIncrementWrapAt1K) {
    static const SwdProgram kOnM7[] = {
        {DualBank().name, DualBank().path, "m7-single-1m", 1u << 20, true},
        {SingleBank().name, SingleBank().path, "m7-single-1m", 1u << 20, false},
        {SingleBankStrict().name, SingleBankStrict().path, "m7-single-1m", 1u << 20, false},
    };
    for (const SwdProgram& program : kOnM7) {
        SCOPED_TRACE(program.name);
        SwdBoard board(program);
        const uint32_t from = program.dualBank ? 0x600 : 0;
        const Bytes image = RandomBytes(0x4000, 43);
        board.Box().WriteParam(SwdParam(from, int64_t(image.size())));
        RoundTrip(board, from, image);
    }
}

// An OTP count past the 512-byte area would reach the lock words after it: refused before
// anything is asked for or written, and the OTP blocks stay unlocked.
TEST(Ranges, AnOtpCountPastTheAreaIsRefused) {
    for (int op : {kOpOtpProg, kOpOtpRead, kOpOtpVeri, kOpOtpBlank}) {
        SwdBoard board(DualBank());
        board.Box().WriteParam(SwdParam(0, 0x1000, 1024));
        const ProbeResult r = board.Run(std::to_string(op));
        EXPECT_EQ(r.status, 1) << "op " << op;
        EXPECT_EQ(board.FailInfo(), std::to_string(op) + ":Range exceeds OTP\n");
        EXPECT_FALSE(Sent(r, "132/1024/"));
        EXPECT_EQ(board.OtpLock(), Bytes(16, 0xFF));
        EXPECT_EQ(board.Otp(), Bytes(512, 0xFF));
    }
}

// A project whose buffer ends inside the range: GetBuf comes back short, and neither Program
// nor Verify goes on with the stale bytes left in the DataBuffer.
TEST(Ranges, AShortBufferIsRefusedNotProgrammed) {
    for (const SwdProgram* program : {&DualBank(), &SingleBank()}) {
        SwdBoard board(*program);
        const ParamBlock p = SwdParam(0, 0x2000);
        board.Box().Write("/tmp/mmc/swd.prj", BuildProjectFile(p, {Bytes(0x1800, 0x00)}));
        for (int op : {kOpProgram, kOpVerify}) {
            const ProbeResult r = board.Run(std::to_string(op), "_m10_");
            EXPECT_EQ(r.status, 1) << program->name << " op " << op;
            EXPECT_EQ(board.FailInfo(), std::to_string(op) + ":Buffer data short\n");
        }
        EXPECT_EQ(board.Flash(0, 0x4000), Bytes(0x4000, 0xFF)) << program->name;
    }
}

// In the AUTO blank-check retry FailExit returns. The failing transfer stops after its budget
// and the rest of that power cycle clocks nothing (no further budget, no second failure from
// the connect's checks); the operation in between reaches the target again, and the second
// blank check fails for good with the transfer's own FailInfo line.
TEST(BlankCheckRetry, AFailedTransferEndsTheHandlerAtOnce) {
    SwdBoard board(RetryProbe(), "target.fault = wait\n");
    ParamBlock p = SwdParam(0, 0x1000, 512, "1");
    p.BlankRetry = 0x05;  // retry, with operation 2 in between
    board.Box().WriteParam(p);
    const ProbeResult r = board.Run("0");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(board.FailInfo(), "1:000003-0002-00BB\n");
    EXPECT_TRUE(Sent(r, "130/1/2") && Sent(r, "128/2/2")) << "no retry";
    EXPECT_TRUE(Sent(r, "139/0/ID OK")) << "the link stayed failed after the power cycle";
    EXPECT_FALSE(Sent(r, "139/0/Debug Halt Error"));
    EXPECT_FALSE(Sent(r, "139/0/POWER UP Error"));
    // Line start, the connect's six DP transfers and the AP read's 10000 WAIT answers, twice;
    // the ID read's line start and DP read in between.
    constexpr uint64_t kLineStart = 4 * 128 + 16, kTransfer = 46, kWaits = 10000 * 13;
    EXPECT_EQ(board.ClockEdges(),
              2 * (kLineStart + 6 * kTransfer + kWaits) + kLineStart + kTransfer);
}

// No target at all: the first DP read of the blank check's connect fails and nothing after it
// reports a power-up or halt failure from the zeros. The driver ends the job at the failure of
// the operation in between.
TEST(BlankCheckRetry, ASilentLineReportsOnlyTheTransfer) {
    SwdBoard board(RetryProbe(), "target = none\n");
    ParamBlock p = SwdParam(0, 0x1000, 512, "1");
    p.BlankRetry = 0x05;
    board.Box().WriteParam(p);
    const ProbeResult r = board.Run("0");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(board.FailInfo(), "2:000002-0007-00AA\n");
    EXPECT_TRUE(Sent(r, "130/1/2"));
    EXPECT_FALSE(Sent(r, "139/0/POWER UP Error"));
    EXPECT_FALSE(Sent(r, "139/0/Debug Halt Error"));
}

}  // namespace
