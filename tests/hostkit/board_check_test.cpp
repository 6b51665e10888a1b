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
        // The plug-in keeps its state and writes its list in the current directory.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    std::string P(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

prjbuild::Project TwoBufferProject() {
    prjbuild::Project p;
    const Bytes par = e2e::ParamBytes("Program,Read,Verify", "0", 0, 64);
    std::memcpy(&p.param, par.data(), par.size());
    p.algo = Bytes(301, 0x5A);
    p.buffers = {prjbuild::Pattern(0x403, 1), prjbuild::Pattern(0x1001, 2)};
    return p;
}

TEST_F(BoardCheck, SerialNumbersPassTheCheckOnceResealed) {
    const std::u16string plugin = Wide(HK_TEST_PLUGIN_DIR "/hk_sn_plugin_kind2.so");
    const Bytes built = prjbuild::Build(TwoBufferProject());
    const PrjInfo info = prjbuild::InfoOf(built);
    const size_t number_at = static_cast<size_t>(info.BufOffset[0]) + 0x10;
    const size_t nibble_at = static_cast<size_t>(info.BufOffset[1]) + 4;
    prjbuild::WriteFile(P("sn.prj"), built);
    ASSERT_EQ(SNInit(2, plugin.c_str(), 0x123456FF, 0, 0, 0, 0), 0x123456FF);

    e2e::Board board;
    board.Start();
    board.Remote();
    for (uint32_t number : {0x123456FFu, 0x12345700u}) {
        // The plug-in writes the list: the number big-endian in buffer 0, its low nibble in 1.
        ASSERT_EQ(SNInc(2, plugin.c_str(), 1, 0, 0, 0), static_cast<int>(number));
        ASSERT_EQ(SNToBuffer(u"sn.lst", 0, P("sn.prj").c_str()), 0);
        const Bytes patched = prjbuild::ReadFile(P("sn.prj"));
        ASSERT_EQ(patched.size(), built.size());
        EXPECT_EQ(
            Bytes(patched.begin() + number_at, patched.begin() + number_at + 4),
            (Bytes{0x12, 0x34, static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)}));
        EXPECT_EQ(patched[nibble_at], (built[nibble_at] & 0xF0) | (number & 0x0F));

        // Patched but not sealed: the board finds the changed sum.
        board.WriteFile("/tmp/mmc/open.prj", patched);
        board.Command(8, 3, 0, "open.prj");
        board.ExpectRecords({{129, 11, "BROKEN[" + SumText(prjbuild::FileWordSum(patched)) + "]"}});

        ASSERT_EQ(CalCulateProjectChecksum(Wide(P("sn.prj")).c_str()), 0);
        const Bytes sealed = prjbuild::ReadFile(P("sn.prj"));
        ASSERT_EQ(sealed.size(), patched.size());
        // Only word 7 of the header changed.
        EXPECT_TRUE(std::equal(sealed.begin() + 32, sealed.end(), patched.begin() + 32));
        EXPECT_TRUE(std::equal(sealed.begin(), sealed.begin() + 28, patched.begin()));
        board.WriteFile("/tmp/mmc/sealed.prj", sealed);
        board.Command(8, 3, 0, "sealed.prj");
        board.ExpectRecords({{128, 1, SumText(prjbuild::FileWordSum(sealed))}});
    }
}

}  // namespace
