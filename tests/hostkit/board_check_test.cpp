// Serial numbers patched into a project file by SNToBuffer, the word sum sealed again by
// CalCulateProjectChecksum, and the project then checked by the real control program on the
// simulated board (command 8, sub-command 3).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "board_fixture.h"
#include "hostkit/hostkit.h"
#include "prjbuild.h"

namespace {

using e2e::Bytes;

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

std::string SumText(uint32_t sum) {
    char text[16];
    std::snprintf(text, sizeof text, "0X%X", sum);
    return text;
}

class BoardCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("hk-board-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string P(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

prjbuild::Project TwoBufferProject() {
    prjbuild::Project p;
    const Bytes par = e2e::ParamBytes("Program,Read,Verify", "0", 0, 64);
    std::memcpy(&p.param, par.data(), par.size());
    p.algo = Bytes(301, 0x5A);
    p.buffers = {prjbuild::Pattern(0x403, 1), prjbuild::Pattern(0x1001, 2)};
    return p;
}

TEST_F(BoardCheck, SerialNumbersInAProjectPassTheBoardsCheckOnceSealedAgain) {
    const Bytes built = prjbuild::Build(TwoBufferProject());
    const PrjInfo info = prjbuild::InfoOf(built);
    prjbuild::WriteFile(P("sn.prj"), built);
    // Buffer 1 gets four serial bytes at 0x7FD and a masked nibble in buffer 0.
    std::FILE* list = std::fopen(P("sn.lst").c_str(), "wb");
    ASSERT_NE(list, nullptr);
    std::fputs("1 7FD 12 34 56 78\r\n0 2 A5|0F\r\n", list);
    std::fclose(list);
    ASSERT_EQ(SNToBuffer(Wide(P("sn.lst")).c_str(), 0, P("sn.prj").c_str()), 0);

    Bytes patched = prjbuild::ReadFile(P("sn.prj"));
    ASSERT_EQ(patched.size(), built.size());
    const size_t at = static_cast<size_t>(info.BufOffset[1]) + 0x7FD;
    EXPECT_EQ(Bytes(patched.begin() + at, patched.begin() + at + 4),
              (Bytes{0x12, 0x34, 0x56, 0x78}));
    const size_t nibble = static_cast<size_t>(info.BufOffset[0]) + 2;
    EXPECT_EQ(patched[nibble], (built[nibble] & 0xF0) | 0x05);

    e2e::Board board;
    board.Start();
    board.Remote();
    // Patched but not sealed: the board finds the changed sum.
    board.WriteFile("/tmp/mmc/open.prj", patched);
    board.Command(8, 3, 0, "open.prj");
    board.ExpectRecords({{129, 11, "BROKEN[" + SumText(prjbuild::FileWordSum(patched)) + "]"}});

    ASSERT_EQ(CalCulateProjectChecksum(Wide(P("sn.prj")).c_str()), 0);
    Bytes sealed = prjbuild::ReadFile(P("sn.prj"));
    ASSERT_EQ(sealed.size(), patched.size());
    // Only word 7 of the header changed.
    EXPECT_TRUE(std::equal(sealed.begin() + 32, sealed.end(), patched.begin() + 32));
    EXPECT_TRUE(std::equal(sealed.begin(), sealed.begin() + 28, patched.begin()));
    board.WriteFile("/tmp/mmc/sealed.prj", sealed);
    board.Command(8, 3, 0, "sealed.prj");
    board.ExpectRecords({{128, 1, SumText(prjbuild::FileWordSum(sealed))}});
}

}  // namespace
