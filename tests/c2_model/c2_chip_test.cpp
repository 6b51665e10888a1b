// The C2 device model on its own, driven edge by edge by a host written here from the
// interface's published frame and FPI rules (not from the program): sampling and driving
// edges, WAIT, the reset pulse, the programming key, FPDAT's flags and unread answers, block
// writes and reads, device erase, the lock byte and line contention.
#include "c2_chip.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using sim::c2::C2Chip;
using sim::c2::C2Faults;
using sim::c2::C2Preset;

constexpr uint8_t kFpdat = 0xB4, kFpctl = 0x02, kMonitor = 0xFF;
constexpr uint8_t kOutReady = 1, kInBusy = 2;
constexpr uint64_t kUs = 1000, kMs = 1000000;

// The host side of the lines, with its own virtual clock: 100 ns a line change.
class Host {
  public:
    explicit Host(const C2Faults& faults = {}, const char* preset = "c2-16k")
        : preset(*sim::c2::FindPreset(preset)),
          store(sim::c2::StoreBytes(this->preset), 0),
          chip(this->preset, {[this] { return now; }, [this] { return powered; }, store, &stats},
               faults) {}

    void Lines(int c2ck, int data) {
        now += 100;
        ck_ = c2ck;
        data_ = data;
        chip.Lines(ck_, data_);
    }
    void Strobe() {
        Lines(0, data_);
        Lines(1, data_);
    }
    void Send(int bit) {
        Lines(ck_, bit);
        Strobe();
    }
    int Receive() {
        Lines(ck_, -1);
        Strobe();
        return chip.C2d();
    }
    void Elapse(uint64_t ns) { now += ns; }
    void ResetPulse(uint64_t lowNs = 25 * kUs) {
        Lines(0, -1);
        now += lowNs;
        Lines(1, -1);
    }

    void Begin(int instruction, bool withLength) {
        Lines(1, -1);
        Strobe();  // START
        Send(instruction & 1);
        Send(instruction >> 1);
        if (withLength) Send(0), Send(0);
    }
    void Stop() {
        Lines(ck_, -1);
        Strobe();
    }
    // WAIT: the strobes that showed 0 before the 1.
    int Wait() {
        int zeros = 0;
        while (!Receive()) ++zeros;
        return zeros;
    }
    void AddrWrite(uint8_t a) {
        Begin(0b11, false);
        for (int i = 0; i < 8; ++i) Send(a >> i & 1);
        Stop();
    }
    uint8_t AddrRead() {
        Begin(0b10, false);
        uint8_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint8_t>(Receive() << i);
        Stop();
        return v;
    }
    uint8_t DataRead() {
        Begin(0b00, true);
        lastWait = Wait();
        uint8_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint8_t>(Receive() << i);
        Stop();
        return v;
    }
    void DataWrite(uint8_t v) {
        Begin(0b01, true);
        for (int i = 0; i < 8; ++i) Send(v >> i & 1);
        lastWait = Wait();
        Stop();
    }
    void Write(uint8_t address, uint8_t v) {
        AddrWrite(address);
        DataWrite(v);
    }
    uint8_t Read(uint8_t address) {
        AddrWrite(address);
        return DataRead();
    }

    // The programming key and its start time; FPDAT selected.
    void Key() {
        ResetPulse();
        AddrWrite(kFpctl);
        DataWrite(0x02);
        DataWrite(0x01);
        Elapse(20 * kMs);
        AddrWrite(kFpdat);
    }
    void WaitStatus(uint8_t bit, bool set) {
        for (int i = 0; i < 100000; ++i)
            if (((AddrRead() & bit) != 0) == set) return;
        ADD_FAILURE() << "status bit " << int(bit) << " never " << set;
    }
    // A byte to FPDAT, taken.
    void Put(uint8_t v) {
        DataWrite(v);
        WaitStatus(kInBusy, false);
    }
    uint8_t Answer() {
        WaitStatus(kOutReady, true);
        return DataRead();
    }
    uint8_t Command(uint8_t command) {
        Put(command);
        return Answer();
    }
    // Block command, address and length; the length's answer.
    uint8_t Block(uint8_t command, uint16_t address, uint8_t length) {
        EXPECT_EQ(Command(command), 0x0D);
        Put(static_cast<uint8_t>(address >> 8));
        Put(static_cast<uint8_t>(address));
        return Command(length);
    }
    std::vector<uint8_t> BlockRead(uint16_t address, uint8_t length) {
        std::vector<uint8_t> data;
        if (Block(0x06, address, length) != 0x0D) return data;
        for (int i = 0; i < length; ++i) data.push_back(Answer());
        return data;
    }

    const C2Preset preset;
    uint64_t now = 0;
    bool powered = true;
    std::vector<uint8_t> store;
    sim::c2::WireStats stats{};
    C2Chip chip;
    int lastWait = -1;

  private:
    int ck_ = 1, data_ = -1;
};

TEST(C2Frames, RegistersAndWait) {
    Host h;
    h.ResetPulse();
    EXPECT_EQ(h.Read(0x00), 0x0A) << "device ID";
    EXPECT_EQ(h.lastWait, h.preset.waitStrobes) << "WAIT shows 0 this many strobes";
    EXPECT_EQ(h.Read(0x01), 0x01) << "revision ID";
    h.Write(0xB2, 0x87);
    EXPECT_EQ(h.Read(0xB2), 0x87);
    EXPECT_EQ(h.lastWait, h.preset.waitStrobes);
    EXPECT_EQ(h.AddrRead(), 0) << "no FPDAT flag after a reset";
    EXPECT_EQ(h.stats.frames, 9u);
    EXPECT_EQ(h.stats.contentions, 0u);
}

// The device takes C2D at the rising edge: a host that sets each bit only after its strobe's
// rising edge delivers every bit one strobe late.
TEST(C2Frames, SampledAtTheRisingEdge) {
    for (const bool late : {false, true}) {
        Host h;
        h.ResetPulse();
        h.Begin(0b11, false);
        const uint8_t address = 0xB2;
        for (int i = 0; i < 8; ++i) {
            const int bit = address >> i & 1;
            if (!late) h.Lines(1, bit);
            h.Strobe();
            if (late) h.Lines(1, bit);
        }
        h.Stop();
        h.DataWrite(0x5A);
        // Late, the first bit taken is the instruction's last (1).
        const uint8_t shifted = static_cast<uint8_t>(address << 1 | 1);
        EXPECT_EQ(h.Read(late ? shifted : address), 0x5A) << (late ? "late" : "in time");
        EXPECT_NE(h.Read(late ? address : shifted), 0x5A) << (late ? "late" : "in time");
    }
}

// What the device drives changes only after falling edges, and it releases C2D at STOP.
TEST(C2Frames, DrivenAfterTheFallingEdge) {
    Host h;
    h.ResetPulse();
    h.Begin(0b00, true);
    h.Lines(1, -1);
    std::vector<int> afterFall, afterRise;
    for (int i = 0; i < h.preset.waitStrobes + 1 + 8; ++i) {
        h.Lines(0, -1);
        afterFall.push_back(h.chip.Drive());
        h.Lines(1, -1);
        afterRise.push_back(h.chip.Drive());
    }
    EXPECT_EQ(afterFall, afterRise);
    std::vector<int> want(static_cast<size_t>(h.preset.waitStrobes), 0);
    want.push_back(1);  // ready
    for (int i = 0; i < 8; ++i) want.push_back(0x0A >> i & 1);
    EXPECT_EQ(afterFall, want) << "WAIT, then the device ID LSB first";
    h.Lines(0, -1);
    EXPECT_EQ(h.chip.Drive(), -1) << "released at STOP";
}

TEST(C2Frames, LongLowResetsShortDoesNot) {
    Host h;
    h.Key();
    ASSERT_EQ(h.stats.resets, 1u);
    h.Begin(0b10, false);
    h.Lines(0, -1);
    h.Elapse(15 * kUs);
    h.Lines(1, -1);
    EXPECT_EQ(h.stats.resets, 1u) << "15 us low is a strobe";
    for (int i = 0; i < 7; ++i) h.Receive();
    h.Stop();
    h.Begin(0b10, false);
    h.ResetPulse(21 * kUs);
    EXPECT_EQ(h.stats.resets, 2u);
    EXPECT_EQ(h.stats.frameResets, 1u) << "it cut a frame";
    h.AddrWrite(kFpdat);
    h.DataWrite(0x06);
    h.Elapse(100 * kMs);
    EXPECT_EQ(h.AddrRead(), kInBusy) << "the reset took the programming key";
}

// FPDAT bytes are taken only once the key is given and its start time passed; one written
// before the key is dropped.
TEST(C2Fpi, KeyAndStartTime) {
    Host h;
    h.ResetPulse();
    h.Write(kFpdat, 0x06);
    h.Elapse(100 * kMs);
    EXPECT_EQ(h.AddrRead(), kInBusy);
    h.AddrWrite(kFpctl);
    h.DataWrite(0x02);
    h.DataWrite(0x01);
    EXPECT_EQ(h.AddrRead(), 0) << "dropped";
    h.AddrWrite(kFpdat);
    h.DataWrite(0x06);
    h.Elapse(19 * kMs);
    EXPECT_EQ(h.AddrRead(), kInBusy) << "before the start time";
    h.Elapse(1 * kMs);
    EXPECT_EQ(h.AddrRead(), kOutReady);
    EXPECT_EQ(h.DataRead(), 0x0D);
}

TEST(C2Fpi, BlockWriteClearsBitsWhileInBusy) {
    Host h;
    h.Key();
    ASSERT_EQ(h.Block(0x07, 0x0100, 2), 0x0D);
    h.DataWrite(0xF0);
    EXPECT_EQ(h.AddrRead() & kInBusy, kInBusy) << "programming";
    h.Elapse(h.preset.byteProgramNs);
    EXPECT_EQ(h.AddrRead() & kInBusy, 0);
    h.Put(0x3C);
    EXPECT_EQ(h.Answer(), 0x0D) << "after the last byte";
    ASSERT_EQ(h.Block(0x07, 0x0100, 1), 0x0D);
    h.Put(0x0F);
    EXPECT_EQ(h.BlockRead(0x0100, 2), (std::vector<uint8_t>{0x00, 0x3C})) << "0xF0 & 0x0F";
    EXPECT_EQ(h.chip.Flash()[0x0100], 0x00);
    EXPECT_EQ(h.stats.fpi.misuse, 0u);
}

// The answer after a block write is left unread, as a programmer does; the next command is
// answered by its own answer, so two blocks in a row both land and a refusal is not hidden.
TEST(C2Fpi, UnreadAnswerIsReplaced) {
    Host h;
    h.Key();
    for (const uint16_t block : {0x0000, 0x0040}) {
        ASSERT_EQ(h.Block(0x07, block, 64), 0x0D) << block;
        for (int i = 0; i < 64; ++i) h.Put(static_cast<uint8_t>(block + i));
        h.WaitStatus(kOutReady, true);  // and not read
    }
    EXPECT_EQ(h.Command(0x55), 0x00) << "an unknown command, not the 0x0D left unread";
    std::vector<uint8_t> want;
    for (int i = 0; i < 128; ++i) want.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(h.BlockRead(0x0000, 128), want);
    EXPECT_EQ(h.Block(0x07, 0x3DF0, 32), 0x02) << "past the flash";
}

// The lock byte takes effect at the next reset: its complement counts the pages locked from
// 0, and the lock byte's page with them; device erase is still taken and lifts the lock.
TEST(C2Fpi, LockFromTheNextResetUntilDeviceErase) {
    Host h;
    h.Key();
    ASSERT_EQ(h.Block(0x07, 0x3DFF, 1), 0x0D);
    h.Put(0xFE);  // one page
    EXPECT_EQ(h.BlockRead(0x0000, 4).size(), 4u) << "open until the reset";
    h.Key();
    EXPECT_EQ(h.Block(0x06, 0x0000, 4), 0x02) << "page 0";
    EXPECT_EQ(h.Block(0x06, 0x3C00, 1), 0x02) << "the lock byte's page";
    EXPECT_EQ(h.Block(0x07, 0x01F0, 32), 0x02) << "into page 0";
    EXPECT_EQ(h.BlockRead(0x0200, 4).size(), 4u) << "page 1 is open";
    EXPECT_EQ(h.Command(0x03), 0x0D);
    for (const uint8_t arm : {0xDE, 0xAD, 0xA5}) h.Put(arm);
    h.Elapse(h.preset.deviceEraseNs - kMs);
    EXPECT_EQ(h.AddrRead() & kOutReady, 0) << "still erasing";
    h.Elapse(kMs);
    EXPECT_EQ(h.Answer(), 0x0D);
    EXPECT_EQ(h.BlockRead(0x3DFC, 4), std::vector<uint8_t>(4, 0xFF));
    EXPECT_FALSE(h.chip.PageLocked(0));
}

TEST(C2Fpi, EraseArmingAndSupplyMonitor) {
    Host h;
    h.store[sim::c2::kStoreHeaderBytes + 5] = 0x00;
    h.Key();
    EXPECT_EQ(h.Command(0x03), 0x0D);
    h.Put(0xDE);
    h.Put(0xAA);
    EXPECT_EQ(h.Answer(), 0x02) << "a wrong arming byte";
    EXPECT_EQ(h.chip.Flash()[5], 0x00);

    h.Write(kMonitor, 0x00);
    h.AddrWrite(kFpdat);
    ASSERT_EQ(h.Command(0x03), 0x0D);
    for (const uint8_t arm : {0xDE, 0xAD, 0xA5}) h.DataWrite(arm), h.Elapse(kMs);
    h.AddrRead();  // the FPI takes 0xA5: a flash error, and the device resets
    h.Write(kFpdat, 0x06);
    h.Elapse(h.preset.deviceEraseNs);
    EXPECT_EQ(h.AddrRead(), kInBusy) << "the reset took the programming key";
    EXPECT_EQ(h.chip.Flash()[5], 0x00) << "not erased";
}

TEST(C2Lines, ContentionAndPower) {
    Host h;
    h.ResetPulse();
    h.Begin(0b10, false);
    h.Lines(0, 1);  // the host keeps driving into the device's field
    h.Lines(1, 1);
    EXPECT_EQ(h.stats.contentions, 1u);
    h.powered = false;
    h.Lines(0, -1);
    EXPECT_EQ(h.chip.Drive(), -1) << "an unpowered device drives nothing";
}

}  // namespace
