// The single-wire boot ROM on its own: the entry byte, frame sums, the rate change, programming
// rules and the security flags.
#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <vector>

#include "targets/uart1w/boot_rom.h"

namespace uart1w {
namespace {

using Bytes = std::vector<uint8_t>;

// Start byte, LEN, body, SUM (LEN and body to 0), end byte.
Bytes Framed(uint8_t start, const Bytes& body, uint8_t end) {
    Bytes f;
    f.push_back(start);
    // LEN is one byte, so a body of 256 bytes wraps to 0, which is how a full data frame states
    // its length.
    f.push_back(static_cast<uint8_t>(body.size()));
    for (uint8_t b : body) f.push_back(b);
    // The start byte is left out of the sum. Command({0x00}) has LEN 1 and body 0, so SUM is 0xFF
    // and the frame reads 01 01 00 FF 03.
    f.push_back(static_cast<uint8_t>(-std::accumulate(f.begin() + 1, f.end(), 0u)));
    f.push_back(end);
    return f;
}
Bytes Command(const Bytes& comAndData) {
    return Framed(0x01, comAndData, 0x03);
}
// The end byte tells the ROM whether more data follows: 0x17 between frames, 0x03 on the last.
Bytes Data(const Bytes& data, bool last) {
    return Framed(0x02, data, last ? 0x03 : 0x17);
}

// The status codes of a reply frame (STX LEN codes SUM ETX), checked for its form.
Bytes Codes(const Bytes& reply) {
    // The size is tested first, so an empty or short reply is not indexed. A frame that fails any
    // check gives 0xEE, which makes the caller's comparison fail.
    if (reply.size() < 4 || reply[0] != 0x02 || reply.back() != 0x03 ||
        reply.size() != reply[1] + 4u ||
        (std::accumulate(reply.begin() + 1, reply.end() - 1, 0u) & 0xFF) != 0) {
        return {0xEE};
    }
    return Bytes(reply.begin() + 2, reply.end() - 2);
}

// The ROM works on code, data, nv and stats owned here, so they are declared before it. nv
// outlives rom.Reset(), which the security test relies on.
struct Rig {
    Rig() : code(FindPreset("code32k")->codeSize, 0xFF), data(kDataFlashSize, 0xFF) { rom.Reset(); }
    Bytes Send(const Bytes& bytes, double rate = 0) {
        // A rate of 0 means the ROM's present one. It is read once, so a whole frame goes out at a
        // single rate.
        if (rate == 0) rate = rom.Baud();
        for (uint8_t b : bytes) {
            now += sim::UartFrameNs({}, rate) + 1000;
            rom.Receive({b, now, rate}, {});
        }
        Bytes out;
        sim::UartByte r;
        while (rom.Next(std::numeric_limits<uint64_t>::max(), r)) {
            now = std::max(now, r.endNs);
            out.push_back(r.value);
        }
        return out;
    }
    // For commands with a single reply frame. Two frames in a row fail the length check in Codes
    // and come back as 0xEE.
    Bytes Status(const Bytes& frame) { return Codes(Send(frame)); }
    // The entry byte is taken without an answer, and it is needed again after each reset.
    void Enter() { EXPECT_EQ(Send({0x3A}), Bytes{}); }

    Bytes code, data;
    Nv nv{};
    Stats stats{};
    BootRom rom{*FindPreset("code32k"), code, data, nv, stats};
    uint64_t now = 0;
};

TEST(Uart1wRom, EntryByteFirstThenCheckedFrames) {
    Rig wrong;
    EXPECT_EQ(wrong.Send({0x55}), Bytes{});
    EXPECT_EQ(wrong.Send(Command({0x00})), Bytes{}) << "anything but 0x3A first: no answers";

    Rig rig;
    rig.Enter();
    EXPECT_EQ(rig.Status(Command({0x00})), Bytes{kStAck});
    Bytes bad = Command({0x00});
    // Index 3 is the SUM byte of 01 01 00 FF 03. It becomes 0xFE while the form of the frame stays
    // right.
    bad[3] ^= 1;
    EXPECT_EQ(rig.Status(bad), Bytes{kStSumError});
    EXPECT_EQ(rig.Status(Command({0x77})), Bytes{kStCommandError});
    // Addresses go low byte first, so 10 00 00 is 0x000010.
    EXPECT_EQ(rig.Status(Command({0x22, 0x10, 0x00, 0x00})), Bytes{kStParameterError})
        << "a block address off the 1-KiB grid";
}

TEST(Uart1wRom, RateSetTakesEffectAfterItsReply) {
    Rig rig;
    rig.Enter();
    EXPECT_EQ(rig.Status(Command({0x9A, 0x01, 0x21})), (Bytes{kStAck, 0x01, 0x21}));
    EXPECT_DOUBLE_EQ(rig.rom.Baud(), 250000);
    // Send is told 115200 here, although the ROM now runs at 250000. The same command at the new
    // rate is answered just below.
    EXPECT_EQ(rig.Send(Command({0x00}), 115200), Bytes{}) << "the old rate is gone";
    EXPECT_EQ(rig.Status(Command({0x00})), Bytes{kStAck});
    EXPECT_EQ(rig.Status(Command({0x9A, 0x04, 0x21})), Bytes{kStParameterError});
}

TEST(Uart1wRom, ProgramClearsBitsRefusesBlocksNotBlank) {
    Rig rig;
    rig.Enter();
    rig.code[0x400 + 5] = 0x7F;                                                 // block 1 not blank
    // Start 0x000000 and end 0x000BFF, low byte first, span 3 KiB: three blocks of four 256-byte
    // frames each, 12 frames in all.
    EXPECT_EQ(rig.Status(Command({0x40, 0, 0, 0, 0xFF, 0x0B, 0}))[0], kStAck);  // 3 blocks
    std::vector<Bytes> replies;
    for (int frame = 0; frame < 12; ++frame) {
        replies.push_back(rig.Send(Data(Bytes(256, 0xA5), frame == 11)));
    }
    // The first code accepts the frame, the second reports the write. A refused block therefore
    // still has its frames acknowledged.
    EXPECT_EQ(Codes(replies[0]), (Bytes{kStAck, kStAck}));
    // Frames 4 to 7 carry block 1, as 0x400 / 256 = 4.
    EXPECT_EQ(Codes(replies[4]), (Bytes{kStAck, kStWriteError})) << "block 1's first frame";
    EXPECT_EQ(Codes(replies[7]), (Bytes{kStAck, kStWriteError})) << "and the rest of it";
    EXPECT_EQ(Codes(replies[8]), (Bytes{kStAck, kStAck}));
    // The last frame's reply is followed by the completion status.
    ASSERT_EQ(replies[11].size(), 6u + 5u);
    // The data reply with two codes takes 6 bytes and the completion with one code takes 5. Codes
    // checks one frame at a time, so the first is cut off. The completion reports the error of
    // block 1 although the last block went well.
    EXPECT_EQ(Codes(Bytes(replies[11].begin() + 6, replies[11].end())), Bytes{kStWriteError});
    EXPECT_EQ(rig.code[0], 0xA5);
    EXPECT_EQ(rig.code[0x400 + 5], 0x7F) << "the refused block is left as it was";
    EXPECT_EQ(rig.code[0x800], 0xA5) << "the blocks after it are programmed";

    // Block 0 again: no longer blank.
    EXPECT_EQ(rig.Status(Command({0x40, 0, 0, 0, 0xFF, 0x03, 0}))[0], kStAck);
    // One frame is enough, since a block that is not blank is refused from its first frame on.
    EXPECT_EQ(Codes(rig.Send(Data(Bytes(256, 0x00), false))), (Bytes{kStAck, kStWriteError}));
    EXPECT_EQ(rig.code[0], 0xA5);
}

TEST(Uart1wRom, SecurityFlagsApplyFromTheNextReset) {
    Rig rig;
    rig.Enter();
    EXPECT_EQ(rig.Status(Command({0xA0})), Bytes{kStAck});
    // Block erase forbidden (bit 1), boot cluster of blocks 0 to 3 protected (bit 4).
    EXPECT_EQ(rig.Status(Data({0xED, 0x03, 0, 0, 0, 0, 0xFF, 0xFF}, true)), Bytes{kStAck});
    EXPECT_EQ(rig.Status(Command({0x22, 0x00, 0x04, 0x00})), Bytes{kStAck}) << "not yet";
    // The stored flags take effect here. The reset also ends the session, so the entry byte is due
    // again.
    rig.rom.Reset();
    rig.Enter();
    EXPECT_EQ(rig.Status(Command({0x22, 0x00, 0x04, 0x00})), Bytes{kStProtectError});
    // 0x001000 to 0x0013FF is block 4, the first one outside the protected blocks 0 to 3.
    EXPECT_EQ(rig.Status(Command({0x40, 0, 0x10, 0, 0xFF, 0x13, 0}))[0], kStAck)
        << "programming above the boot cluster";
    EXPECT_EQ(rig.Status(Command({0x40, 0, 0, 0, 0xFF, 0x03, 0}))[0], kStProtectError);

    // A flag once cleared stays cleared.
    EXPECT_EQ(rig.Status(Command({0xA0})), Bytes{kStAck});
    // Asking for 0xFF sets no bit again: the result is as if ANDed with the old value, 0xFF & 0xED
    // = 0xED. The command itself is still acknowledged.
    EXPECT_EQ(rig.Status(Data({0xFF, 0x03, 0, 0, 0, 0, 0xFF, 0xFF}, true)), Bytes{kStAck});
    EXPECT_EQ(rig.nv.flags, 0xED);
}

}  // namespace
}  // namespace uart1w
