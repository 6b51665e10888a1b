#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "board_run.h"
#include "board_setup.h"
#include "captured_stdout.h"
#include "fpga_image.h"
#include "framework/framework.h"
#include "sandbox_root.h"
#include "sim.h"

namespace {

using testing::internal::CaptureStdout;

class FpgaConfig : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(InitDevNodes(), 1);
        ASSERT_EQ(MapHwRegs(), 1);
    }
    void Board(const std::string& description) { sim::PrepareBoard(Root(), description); }
    // The image file as the tool writes it.
    std::string Image(const std::string& engine) {
        std::string path = Root() + "/image-" + engine;
        std::string cmd = std::string(FPGAIMAGE) + " " + engine + " " + path;
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return boardrun::ReadFile(path);
    }
    int Config(const std::string& image) {
        return ConfigFpga(reinterpret_cast<const uint8_t*>(image.data()),
                          static_cast<int>(image.size()));
    }
};

TEST_F(FpgaConfig, TheStreamConfiguresTheNamedEngine) {
    Board("");
    for (const char* engine : {"SWD", "BDMBYTE", "UARTBOOT"}) {
        const std::string image = Image(engine);
        ASSERT_EQ(image.size(), 6818u);
        CaptureStdout();
        EXPECT_EQ(Config(image), 1) << engine;
        EXPECT_EQ(Captured(), "");
        EXPECT_EQ(sim::FpgaEngineName(), engine);
        EXPECT_EQ(GIObaseAddr.Read32(regs::GPHDAT) >> 6 & 1, 1u) << "data line left high";
    }
    EXPECT_EQ(Config(Image("none")), 1);
    EXPECT_EQ(sim::FpgaEngineName(), "");
    EXPECT_EQ(GBankAddr.Read8(0), 0xFF) << "configured without an engine";
}

TEST_F(FpgaConfig, StatusLineTimingAndDrops) {
    const std::string image = Image("SWD");
    const struct {
        const char* faults;
        int result;
        const char* line;
    } cases[] = {
        {"fault.fpga.status_late_polls = 0", 1, ""},
        {"fault.fpga.status_late_polls = 799", 1, ""},
        {"fault.fpga.status_late_polls = 800", -1, "#E:fpga config over time\n"},
        {"fault.fpga.status_late_polls = 5000", -1, "#E:fpga config over time\n"},
        {"fault.fpga.drop_after_byte = 0", -1, "#D:Config Error.i = 0,rGPEDAT = "},
        {"fault.fpga.drop_after_byte = 4711", -1, "#D:Config Error.i = 4711,rGPEDAT = "},
        {"fault.fpga.drop_after_byte = 6817", -1, "#D:Config Error.i = 6817,rGPEDAT = "},
    };
    for (const auto& c : cases) {
        Board(c.faults);
        CaptureStdout();
        EXPECT_EQ(Config(image), c.result) << c.faults;
        const std::string out = Captured();
        EXPECT_EQ(out.substr(0, std::string(c.line).size()), c.line) << c.faults;
        EXPECT_EQ(sim::FpgaEngineName(), c.result > 0 ? "SWD" : "") << c.faults;
    }
}

TEST_F(FpgaConfig, TheFileIsTriedTwice) {
    const std::string path = Root() + "/tmp/fpga0";
    boardrun::WriteFile(path, Image("JTAG"));
    Board("fault.fpga.status_late_polls = 900\nfault.fpga.faulty_tries = 1");
    CaptureStdout();
    EXPECT_EQ(ConfigFpgaFile("/tmp/fpga0"), 1);
    EXPECT_EQ(Captured(),
              "#D:fpga config...\n#E:fpga config over time\n#D:fpga config more time\n"
              "#D:/tmp/fpga0 config OK!\n");
    EXPECT_EQ(sim::FpgaEngineName(), "JTAG");

    Board("fault.fpga.drop_after_byte = 10");
    CaptureStdout();
    EXPECT_EQ(ConfigFpgaFile("/tmp/fpga0"), -1);
    const std::string out = Captured();
    size_t tries = 0;
    for (size_t at = 0; (at = out.find("#D:Config Error.i = 10,", at)) != std::string::npos; ++at)
        ++tries;
    EXPECT_EQ(tries, 2u) << out;
    EXPECT_EQ(sim::FpgaEngineName(), "");
}

TEST_F(FpgaConfig, MissingEmptyAndInvalidImages) {
    Board("");
    GIObaseAddr.Write32(regs::GPECON, 0);
    CaptureStdout();
    EXPECT_EQ(ConfigFpgaFile("/tmp/nothing"), 0);
    EXPECT_EQ(Captured(), "#E:open fpga :/tmp/nothing\n");
    EXPECT_EQ(GIObaseAddr.Read32(regs::GPECON), 0u) << "no pin touched";

    boardrun::WriteFile(Root() + "/tmp/fpga1", "");
    CaptureStdout();
    EXPECT_EQ(ConfigFpgaFile("/tmp/fpga1"), 0);
    EXPECT_EQ(Captured(), "#W:no fpga0\n");

    // A short image goes out whole, padded; it still names its engine.
    boardrun::WriteFile(Root() + "/tmp/fpga1", Image("SWIM").substr(0, 100));
    EXPECT_EQ(SetFpga(1), 0);
    EXPECT_EQ(sim::FpgaEngineName(), "SWIM");

    CaptureStdout();
    EXPECT_EQ(SetFpga(3), -1);
    EXPECT_EQ(SetFpga(-1), -1);
    EXPECT_EQ(Captured(), "#Dbg:SetFpga fpga invalid\n#Dbg:SetFpga fpga invalid\n");
}

TEST_F(FpgaConfig, ControlByteFour) {
    SetFpgaByte4(1);
    EXPECT_EQ(sim::FpgaCtlByte(regs::FPGA_CTL_BYTE4), 1);
    SetFpgaByte4(0);
    EXPECT_EQ(sim::FpgaCtlByte(regs::FPGA_CTL_BYTE4), 0);
}

}  // namespace
