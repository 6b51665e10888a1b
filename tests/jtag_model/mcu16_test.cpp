// The 16-bit microcontroller's debug-command register and flash rules, driven clock by clock.
#include <gtest/gtest.h>

#include <optional>

#include "tap_host.h"

namespace jtagtest {
namespace {

// The debug commands as a host frames them: into Shift-DR from Run-Test/Idle (the first
// after a scan) or from Pause-DR through Exit2-DR (with its dummy clock), the code, the
// turnaround, the ready wait, the data, then Exit1-DR and Pause-DR.
class CommandHost {
  public:
    explicit CommandHost(TapHost& h) : h_(h) {}

    void OpenPort() {
        h_.Reset();
        h_.ShiftIr(kMcu16IrControl);
        h_.ShiftDr(2, 3);
        h_.ShiftIr(kMcu16IrCommand);
    }
    bool Write(uint32_t code, uint32_t data, int n) {
        if (!Start(code)) return false;
        for (int i = 0; i < n; ++i) h_.Clock(0, (data >> i) & 1);
        End();
        return true;
    }
    std::optional<uint16_t> Read(uint32_t code) {
        if (!Start(code)) return std::nullopt;
        uint32_t v = 0;
        for (int i = 0; i < 16; ++i) v |= uint32_t(h_.Clock(0)) << i;
        End();
        return static_cast<uint16_t>(v);
    }
    void Assign(uint32_t address, uint16_t data) {
        Write(kCmdAddress, address, 24);
        Write(kCmdWrite, data, 16);
    }
    uint16_t ReadAt(uint32_t address) {
        Write(kCmdAddress, address, 24);
        return Read(kCmdRead).value_or(0xDEAD);
    }
    // Debug mode, memory access and the connect register the flash needs.
    void Connect() {
        OpenPort();
        Write(kCmdDebugMode, 3, 16);
        Write(kCmdConnect, 1, 8);
        Assign(0xF0FC, kMcu16ConnectDone);
    }
    void Unlock(const uint16_t (&password)[4], uint16_t code) {
        Assign(kMcu16FlashBase + 0x3C, 0);
        for (int i = 0; i < 4; ++i) Assign(kMcu16FlashBase + (i % 2 ? 0xAA : 0x54), password[i]);
        Assign(kMcu16FlashBase + 0x5A, code);
    }
    void ProgramPage(uint32_t offset, uint16_t first) {
        const uint32_t p = kMcu16FlashBase + offset;
        Assign(kMcu16FlashBase + 0xAA, 0x50);
        Assign(p, 0xAA);
        Write(kCmdAddress, p | 0xF2, 24);
        for (int i = 0; i < 64; ++i) Write(kCmdWrite, static_cast<uint16_t>(first + i), 16);
        Assign((p & 0xFFFF00) | 0xAA, 0xA0);
        Assign((p & 0xFFFF00) | 0x5A, 0xAA);
    }
    void SecurityPage(uint32_t o, const uint16_t (&head)[4]) {
        Assign(kMcu16FlashBase + 0xAA, 0x55);
        Assign(kMcu16FlashBase + o, 0xAA);
        Write(kCmdAddress, kMcu16FlashBase + 0xF2, 24);
        for (int i = 0; i < 64; ++i) Write(kCmdWrite, i < 4 ? head[i] : 0, 16);
        Assign(kMcu16FlashBase + 0xAA, 0xA0);
        Assign(kMcu16FlashBase + 0x5A, 0xAA);
    }
    bool skipDummy = false;  // a host that forgets the dummy clock after a pause

  private:
    bool Start(uint32_t code) {
        const bool resumed = h_.State() == TapState::kPauseDr;
        h_.Clock(1);
        h_.Clock(0);
        if (!(resumed && skipDummy)) h_.Clock(0);
        for (int i = 0; i < 4; ++i) h_.Clock(0, (code >> i) & 1);
        h_.Clock(0);
        for (int i = 0; i < 100; ++i)
            if (h_.Clock(0) == 0) return true;
        End();
        return false;
    }
    void End() {
        h_.Clock(1);
        h_.Clock(0);
    }
    TapHost& h_;
};

struct Mcu16Bench : Bench {
    Mcu16Bench() : Bench("mcu16-128k"), host(*this), cmd(host) {}
    Mcu16Chip& Chip() { return *target.Mcu16(); }
    uint16_t Word(uint32_t offset) {
        auto f = target.Store().Flash();
        return static_cast<uint16_t>(f[offset] | f[offset + 1] << 8);
    }
    TapHost host;
    CommandHost cmd;
};

constexpr uint16_t kPassword[4] = {0x1111, 0x2222, 0x3333, 0x4444};
constexpr uint16_t kMark[4] = {kMcu16ProtectMark, kMcu16ProtectMark, 0, 0};

// Commands after a pause begin with a dummy clock; one sent without it is misread.
TEST(Mcu16, CommandsAfterAPauseStartWithADummyClock) {
    Mcu16Bench b;
    b.cmd.Connect();
    EXPECT_EQ(b.cmd.ReadAt(0xF0FC), kMcu16ConnectDone);
    EXPECT_EQ(b.cmd.ReadAt(kMcu16IdWords), b.preset.idDevice);
    EXPECT_EQ(b.cmd.ReadAt(kMcu16IdWords + 2), b.preset.idMaker);
    b.cmd.skipDummy = true;
    EXPECT_NE(b.cmd.ReadAt(kMcu16IdWords), b.preset.idDevice);
}

// Memory commands need command 0 first; the flash needs debug mode and the connect register.
TEST(Mcu16, MemoryAndFlashOpenOnlyAfterTheConnect) {
    Mcu16Bench b;
    b.target.Store().Flash()[0] = 0x34;
    b.target.Store().Flash()[1] = 0x12;
    b.cmd.OpenPort();
    EXPECT_FALSE(b.cmd.Write(kCmdAddress, kMcu16FlashBase, 24)) << "before command 0";
    EXPECT_TRUE(b.cmd.Write(kCmdConnect, 1, 8));
    EXPECT_EQ(b.cmd.ReadAt(kMcu16FlashBase), 0) << "no debug mode, no connect register";
    b.cmd.Write(kCmdDebugMode, 3, 16);
    b.cmd.Assign(0xF0FC, kMcu16ConnectDone);
    EXPECT_EQ(b.cmd.ReadAt(kMcu16FlashBase), 0x1234);
}

TEST(Mcu16, PageProgramSetsBitsKeepsFlashBusyForItsTime) {
    Mcu16Bench b;
    b.target.Store().Flash()[0x100] = 0x80;
    b.cmd.Connect();
    b.cmd.ProgramPage(0x100, 0x0101);
    EXPECT_EQ(b.cmd.ReadAt(kMcu16FlashStatus) & 1, 1);
    EXPECT_EQ(b.Word(0x100), 0x0181) << "programming only sets bits";
    EXPECT_EQ(b.Word(0x17E), 0x0101 + 63);
    b.now += b.preset.pageProgramNs;
    EXPECT_EQ(b.cmd.ReadAt(kMcu16FlashStatus), 0);
}

// The status word's bit 7 shows the protection, from its second read after power-up on.
TEST(Mcu16, StatusShowsProtectionFromTheSecondRead) {
    Mcu16Bench b;
    b.cmd.Connect();
    b.cmd.SecurityPage(0, kPassword);
    b.now += b.preset.pageProgramNs;
    b.cmd.SecurityPage(128, kMark);
    b.PowerCycle();
    b.cmd.OpenPort();
    EXPECT_EQ(b.cmd.Read(kCmdStatus), 0);
    EXPECT_EQ(b.cmd.Read(kCmdStatus), kMcu16StatusProtected);
}

// A protected chip reads 0 until the read unlock, programs and erases only after the write
// unlock, and erasing its first sector lifts the protection with the code it protects.
TEST(Mcu16, PasswordRules) {
    Mcu16Bench b;
    b.cmd.Connect();
    b.cmd.ProgramPage(0x1000, 0x5500);
    b.now += b.preset.pageProgramNs;
    b.cmd.SecurityPage(0, kPassword);
    b.now += b.preset.pageProgramNs;
    b.cmd.SecurityPage(128, kMark);
    b.now += b.preset.pageProgramNs;
    b.PowerCycle();
    b.cmd.Connect();
    ASSERT_TRUE(b.Chip().Protected());
    EXPECT_EQ(b.cmd.ReadAt(kMcu16FlashBase + 0x1000), 0);
    const uint16_t wrong[4] = {0x1111, 0x2222, 0x3333, 0x4445};
    b.cmd.Unlock(wrong, 0x55);
    EXPECT_EQ(b.cmd.ReadAt(kMcu16FlashBase + 0x1000), 0);
    b.cmd.Unlock(kPassword, 0x55);
    EXPECT_EQ(b.cmd.ReadAt(kMcu16FlashBase + 0x1000), 0x5500);

    b.cmd.ProgramPage(0x2000, 0x0F0F);
    EXPECT_EQ(b.cmd.ReadAt(kMcu16FlashStatus), 0x6) << "page mode stays on, refused";
    EXPECT_EQ(b.Word(0x2000), 0);

    b.PowerCycle();
    b.cmd.Connect();
    b.cmd.Unlock(kPassword, 0x05);
    b.cmd.Assign(kMcu16FlashBase + 0xAA, 0x80);
    b.cmd.Assign(kMcu16FlashBase + 0x54, 0xAA);
    b.cmd.Assign(kMcu16FlashBase, 0x33);
    EXPECT_FALSE(b.Chip().Protected());
    EXPECT_EQ(b.Word(0x1000), 0x5500) << "only the first sector erased";
}

}  // namespace
}  // namespace jtagtest
