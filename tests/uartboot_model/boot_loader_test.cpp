/*
 * Drives a serial boot loader model with the bytes a board would send and compares its answers,
 * the memory behind it and its counters. A rig owns the configuration, the two memory areas and a
 * running clock, and passes them through the loader one byte at a time. Commands are sent after
 * the connect sequence of zeros and 0x55, and those with a body carry a checksum. The last tests
 * switch on an ID code or a fault in the configuration before the loader is built.
 */
#include "boot_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace uartboot {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the two's complement of the byte sum, so that the whole frame adds up to 0 modulo 256.
// For 10 04 00 00 00 02 the sum is 0x16 and the added byte 0xEA.
Bytes Framed(Bytes f) {
    f.push_back(static_cast<uint8_t>(-std::accumulate(f.begin(), f.end(), 0u)));
    return f;
}

// The loader is handed the rig's own config, user, data and stats, so these are declared before it
// and are ready when it is built. Both areas start out erased, as 0xFF.
struct Rig {
    explicit Rig(Config c = {})
        : config(c),
          user(c.user.Size(), 0xFF),
          data(c.data.Size(), 0xFF),
          loader(config, user, data, stats) {
        loader.Reset();
    }
    // Sends bytes at the board's rate; returns what came back.
    Bytes Send(const Bytes& bytes, double rate = 0) {
        // A rate of 0 stands for the board's current rate. baud does not follow a rate command, so
        // a test passes the new rate itself.
        if (rate == 0) rate = baud;
        for (uint8_t b : bytes) {
            now += sim::UartFrameNs({}, rate);
            loader.Receive({b, now, rate}, {});
        }
        Bytes out;
        sim::UartByte r;
        while (loader.Next(std::numeric_limits<uint64_t>::max(), r)) {
            now = std::max(now, r.endNs);
            out.push_back(r.value);
        }
        return out;
    }
    // Twenty zero bytes bring a single 0x00, and the 0x55 that follows is answered with 0xE6.
    // Tests call this before their first command.
    void Connect() {
        EXPECT_EQ(Send(Bytes(20, 0x00)), Bytes{0x00});
        EXPECT_EQ(Send({0x55}), Bytes{0xE6});
    }

    Config config;
    Bytes user, data;
    Stats stats{};
    BootLoader loader;
    uint64_t now = 0;
    double baud = 9600;
};

TEST(BootLoader, SyncSelectAndRateChangeWithinTolerance) {
    Rig rig;
    EXPECT_EQ(rig.Send({0x55}), Bytes{}) << "no 0x55 before the zeros";
    rig.Connect();
    const Bytes inquiry = rig.Send({0x20});
    ASSERT_GE(inquiry.size(), 8u);
    EXPECT_EQ(inquiry[0], 0x30);
    EXPECT_EQ(std::accumulate(inquiry.begin(), inquiry.end(), 0u) & 0xFF, 0u);
    EXPECT_EQ(Bytes(inquiry.begin() + 4, inquiry.begin() + 8), (Bytes{0, 0, 0, 1}));

    EXPECT_EQ(rig.Send(Framed({0x10, 0x04, 0, 0, 0, 2})), (Bytes{0x90, 0x21}));
    // The selection code is the valid one here, so 0x11 can come from the checksum alone, while
    // 0x21 above was for the unknown code 2.
    Bytes bad = Framed({0x10, 0x04, 0, 0, 0, 1});
    bad.back() ^= 1;
    EXPECT_EQ(rig.Send(bad), (Bytes{0x90, 0x11}));
    EXPECT_EQ(rig.Send(Framed({0x10, 0x04, 0, 0, 0, 1})), Bytes{0x46});

    // Rate code 1563: the loader runs at 156300 bit/s, the board at 156250.
    EXPECT_EQ(rig.Send(Framed({0x3F, 0x07, 0x06, 0x1B, 0x06, 0x40, 0x02, 0x01, 0x01})),
              Bytes{0x06});
    // The two bytes at wrong rates are dropped without an answer and do not end the wait, so the
    // third 0x06 still confirms the change. 156250 is about 0.03 % off the loader's 156300.
    EXPECT_EQ(rig.Send({0x06}, 9600), Bytes{}) << "the old rate is gone";
    EXPECT_EQ(rig.Send({0x06}, 140000), Bytes{}) << "10 % off: framing error";
    EXPECT_EQ(rig.Send({0x06}, 156250), Bytes{0x06});
    EXPECT_DOUBLE_EQ(rig.loader.Baud(), 156300);
}

TEST(BootLoader, AreaInquiryReportsTheLayout) {
    Rig rig;
    rig.Connect();
    const Bytes r = rig.Send({0x26});
    // One byte 0x36, two length bytes, the 0x19 = 25 bytes they announce, and the checksum make
    // 29.
    ASSERT_EQ(r.size(), 29u);
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 4), (Bytes{0x36, 0x00, 0x19, 0xDD}));
    EXPECT_EQ(Bytes(r.begin() + 4, r.begin() + 16),
              (Bytes{0xFF, 0xFF, 0xE0, 0x00, 0, 0, 0x10, 0, 0, 0, 0, 2}));
    EXPECT_EQ(std::accumulate(r.begin(), r.end(), 0u) & 0xFF, 0u);
}

TEST(BootLoader, ProgramReadSumBlankCheckAndErase) {
    Rig rig;
    rig.Connect();
    EXPECT_EQ(rig.Send({0x62}), Bytes{0x06}) << "data area blank";
    // The page goes to 0x00100100; the data area begins at 0x00100000, so value i lands at
    // data[0x100 + i].
    Bytes page{0x50, 0x00, 0x10, 0x01, 0x00};
    for (int i = 0; i < 256; ++i) page.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(rig.Send(Framed(page)), Bytes{0x06});
    EXPECT_EQ(rig.data[0x100], 0x00);
    EXPECT_EQ(rig.data[0x1FF], 0xFF);
    EXPECT_EQ(rig.Send({0x62}), (Bytes{0xE2, 0x52}));
    EXPECT_EQ(rig.Send({0x4D}), Bytes{0x06}) << "user area still blank";

    page[3] = 0x01;
    page[4] = 0x80;  // not on a 256-byte boundary
    EXPECT_EQ(rig.Send(Framed(page)), (Bytes{0xD0, 0x2A}));

    // Four bytes from 0x001001FE straddle the end of the page: 0xFE and 0xFF were programmed, the
    // other two are still erased.
    const Bytes read = rig.Send(Framed({0x52, 0x09, 0x01, 0, 0x10, 0x01, 0xFE, 0, 0, 0, 4}));
    EXPECT_EQ(read, Framed({0x52, 0, 0, 0, 4, 0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(rig.Send(Framed({0x52, 0x09, 0x01, 0, 0x20, 0, 0, 0, 0, 0, 4})), (Bytes{0xD2, 0x2A}));

    // The expected sum is taken from the memory itself and sent high byte first.
    const uint32_t sum = std::accumulate(rig.data.begin(), rig.data.end(), 0u);
    EXPECT_EQ(rig.Send({0x61}), Framed({0x71, 0x04, uint8_t(sum >> 24), uint8_t(sum >> 16),
                                        uint8_t(sum >> 8), uint8_t(sum)}));

    EXPECT_EQ(rig.Send({0x48}), Bytes{0x06});
    // 0x00100100 was good enough for programming a page, but erase wants the start of a block. The
    // block at 0x00100000 includes the programmed page, so the area is blank again afterwards.
    EXPECT_EQ(rig.Send(Framed({0x59, 0x04, 0, 0x10, 0x01, 0x00})), (Bytes{0xD9, 0x29}))
        << "not a block start";
    EXPECT_EQ(rig.Send(Framed({0x59, 0x04, 0, 0x10, 0x00, 0x00})), Bytes{0x06});
    EXPECT_EQ(rig.Send({0x62}), Bytes{0x06});
}

TEST(BootLoader, IdCodeIsAskedForAndChecked) {
    Config c;
    c.idCode = std::array<uint8_t, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Rig rig(c);
    rig.Connect();
    EXPECT_EQ(rig.Send({0x40}), Bytes{0x16});
    Bytes frame{0x60, 0x10};
    for (uint8_t i = 1; i <= 16; ++i) frame.push_back(i);
    Bytes wrong = frame;
    // Index 17 is the last ID byte, after the two header bytes. The checksum is computed after the
    // change, so the refusal is due to the ID.
    wrong[17] = 0;
    EXPECT_EQ(rig.Send(Framed(wrong)), (Bytes{0xE0, 0x61}));
    EXPECT_EQ(rig.Send(Framed(frame)), Bytes{0x06});
    // The counter takes in the refused frame as well as the accepted one.
    EXPECT_EQ(rig.stats.idCodeFrames, 2u);
}

TEST(BootLoader, InjectedFaults) {
    {
        Config c;
        c.readSizeOff = true;
        Rig rig(c);
        rig.Connect();
        // Four bytes are asked for and the size field of the answer says 5.
        const Bytes r = rig.Send(Framed({0x52, 0x09, 0x01, 0, 0x10, 0, 0, 0, 0, 0, 4}));
        EXPECT_EQ(Bytes(r.begin(), r.begin() + 5), (Bytes{0x52, 0, 0, 0, 5}));
    }
    {
        Config c;
        c.sumOff = true;
        Rig rig(c);
        rig.Connect();
        // The user area is still erased, so its true sum is 0xFF times its size; the fault adds 1.
        const uint32_t sum = 0xFF * rig.config.user.Size() + 1;
        EXPECT_EQ(rig.Send({0x4B}), Framed({0x5B, 0x04, uint8_t(sum >> 24), uint8_t(sum >> 16),
                                            uint8_t(sum >> 8), uint8_t(sum)}));
    }
    {
        Config c;
        c.silent = true;
        Rig rig(c);
        // Connect is not used because it expects answers.
        EXPECT_EQ(rig.Send(Bytes(20, 0x00)), Bytes{});
    }
    {
        Config c;
        c.selectMute = true;
        c.readRefused = true;
        Rig rig(c);
        rig.Connect();
        EXPECT_EQ(rig.Send({0x43}), Bytes{});
        EXPECT_EQ(rig.Send({0x48}), Bytes{0x06})
            << "only the programming selection goes unanswered";
        // The same read is accepted in the first case, so the refusal comes from readRefused.
        EXPECT_EQ(rig.Send(Framed({0x52, 0x09, 0x01, 0, 0x10, 0, 0, 0, 0, 0, 4})),
                  (Bytes{0xD2, 0x99}));
    }
}

}  // namespace
}  // namespace uartboot
