// The file-based modes: the project file is the data source and the write-back target, nothing
// goes to the PC, and progress and operation names are shown on the LCD.
#include <gtest/gtest.h>

#include "probe_run.h"
#include "project_file.h"
#include "random_bytes.h"

namespace {

constexpr int64_t kStart = 0x40;
constexpr int kLength = 100;

struct ProjectBoard {
    ProbeBoard board;
    std::vector<Bytes> buffers{RandomBytes(0x200, 3), RandomBytes(0x40, 99)};
    explicit ProjectBoard(const char* autoSeq = "") {
        board.Write("/tmp/mmc/probe.prj",
                    BuildProjectFile(ProbeParam(autoSeq, kStart, kLength), buffers));
        // A different block in "/tmp/par", which the file-based modes must not use.
        board.WriteParam(ProbeParam("", 0, 1));
    }
    Bytes FileBuffer0(int64_t at, size_t count) const {
        const Bytes file = board.Read("/tmp/mmc/probe.prj");
        const size_t from = BufferOffset(buffers, 0) + static_cast<size_t>(at);
        return Bytes(file.begin() + from, file.begin() + from + count);
    }
};

TEST(FileModes, ProgramTakesProjectDataAndSendsNothing) {
    for (const char* tags : {"_m2_", "_m5_", "_m10_"}) {
        ProjectBoard pb;
        const ProbeResult r = RunProbe(pb.board, {.op = "1", .tags = tags});
        EXPECT_EQ(r.status, 5) << tags << "\n" << r.out;
        EXPECT_TRUE(r.records.empty()) << tags;
        EXPECT_EQ(pcpeer::Peer(pb.board.Root()).PendingData(), 0u) << tags;
        EXPECT_EQ(pb.board.ChipMemory(kStart, kLength),
                  Bytes(pb.buffers[0].begin() + kStart, pb.buffers[0].begin() + kStart + kLength))
            << tags;
    }
}

TEST(FileModes, ReadWritesBackIntoTheProjectOnlyWithTheTag) {
    const Bytes chipData = RandomBytes(kLength, 200);
    for (const char* tags : {"_m2_", "_m2__er1_", "_m10__er1__hv1_"}) {
        ProjectBoard pb;
        pb.board.SetChip(true, chipData, kStart);
        const Bytes before = pb.board.Read("/tmp/mmc/probe.prj");
        const ProbeResult r = RunProbe(pb.board, {.op = "2", .tags = tags});
        EXPECT_EQ(r.status, 5) << tags << "\n" << r.out;
        EXPECT_TRUE(r.records.empty()) << tags;
        const bool writeBack = std::string(tags).find("_er1") != std::string::npos;
        if (!writeBack) {
            EXPECT_EQ(pb.board.Read("/tmp/mmc/probe.prj"), before) << tags;
            continue;
        }
        EXPECT_EQ(pb.FileBuffer0(kStart, kLength), chipData) << tags;
        Bytes after = pb.board.Read("/tmp/mmc/probe.prj");
        ASSERT_EQ(after.size(), before.size()) << tags;
        const size_t at = BufferOffset(pb.buffers, 0) + kStart;
        std::copy(before.begin() + at, before.begin() + at + kLength, after.begin() + at);
        EXPECT_EQ(after, before) << tags << ": bytes outside the block changed";
    }
}

// Line 3 of the LCD holds positions 20 to 39. The LAN board (hardware version 2) has no LCD.
TEST(FileModes, StandaloneLcdShowsOperationAndProgress) {
    const struct {
        const char* tags;
        const char* autoSeq;
        const char* line3;
    } cases[] = {
        {"_m2_", "1", "   PROGRAM...  P100%"},
        {"_m2__hv1_", "D", "   BLANKCHECK_O...  "},
        {"_m2__hv2_", "1", "                    "},
    };
    for (const auto& c : cases) {
        ProjectBoard pb(c.autoSeq);
        const ProbeResult r = RunProbe(pb.board, {.op = "0", .tags = c.tags});
        EXPECT_EQ(r.status, 5) << r.out;
        EXPECT_EQ(pcpeer::Peer(pb.board.Root()).LcdLines()[2], c.line3) << c.tags;
    }
}

TEST(FileModes, SingleOperationShowsProgressButNoName) {
    ProjectBoard pb;
    const ProbeResult r = RunProbe(pb.board, {.op = "1", .tags = "_m2_"});
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_EQ(pcpeer::Peer(pb.board.Root()).LcdLines()[2], "               P100%");
}

}  // namespace
