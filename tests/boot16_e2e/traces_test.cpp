// The boot-loader programs as a peer sees them on the wire: UART1's lines, or the synchronous
// link's clock, data and BUSY lines, recorded as VCD in simulated time and decoded by
// sigrok-cli's uart and spi decoders, compared with the protocols' frames. The loader block's
// CRC is checked with Python's binascii.crc_hqx.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <sstream>

#include "boot16.h"
#include "capture.h"
#include "random_bytes.h"
#include "sigrok.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDownsample = 500;  // 2 MHz samples: 17 a bit at 115200, 4 at 250000

uint64_t Sample(double seconds) {
    return static_cast<uint64_t>(seconds * 1e9 / kDownsample);
}

// The values of the frames that start in [from, to).
Bytes Between(const std::vector<UartFrame>& frames, uint64_t from, uint64_t to = UINT64_MAX) {
    Bytes out;
    for (const UartFrame& f : frames) {
        if (f.start >= from && f.start < to) out.push_back(f.value);
    }
    return out;
}

void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// A frame of the single-wire protocol: start, LEN, body, the sum that makes LEN and body 0,
// end.
Bytes Framed(uint8_t start, const Bytes& body, uint8_t end) {
    Bytes f{start, static_cast<uint8_t>(body.size())};  // 256 goes as 0
    Append(f, body);
    f.push_back(static_cast<uint8_t>(-std::accumulate(f.begin() + 1, f.end(), 0u)));
    f.push_back(end);
    return f;
}

// Splits a reply stream into status frames (STX, LEN, ..., SUM, ETX), each checked for its
// form; the bodies in order.
std::vector<Bytes> StatusFrames(const Bytes& stream) {
    std::vector<Bytes> bodies;
    for (size_t at = 0; at < stream.size();) {
        if (stream[at] != 0x02 || at + 1 >= stream.size()) break;
        const size_t n = stream[at + 1] == 0 ? 256 : stream[at + 1];
        if (at + n + 4 > stream.size()) break;
        const Bytes frame(stream.begin() + at, stream.begin() + at + n + 4);
        if (frame.back() != 0x03 ||
            (std::accumulate(frame.begin() + 1, frame.end() - 1, 0u) & 0xFF) != 0) {
            break;
        }
        bodies.emplace_back(frame.begin() + 2, frame.end() - 2);
        at += n + 4;
    }
    return bodies;
}

ParamBlock Param(const char* autoSeq) {
    ParamBlock p = MakeParam("ReadId,BlankCheck,Program,Verify,Erase,Security", autoSeq, 0, 0);
    p.IdMaker = 0x10;
    p.IdDevice = 0x7E;
    return p;
}

const Bytes kEntry{0x3A};
const Bytes kRate115200{0x01, 0x03, 0x9A, 0x00, 0x21, 0x42, 0x03};
const Bytes kRateCode{0x01, 0x03, 0x9A, 0x01, 0x21, 0x41, 0x03};
const Bytes kReset{0x01, 0x01, 0x00, 0xFF, 0x03};
const Bytes kSignature{0x01, 0x01, 0xC0, 0x3F, 0x03};
const Bytes kDataProgram{0x01, 0x07, 0x40, 0x00, 0x10, 0x0F, 0xFF, 0x1F, 0x0F, 0x6D, 0x03};

// ReadId, then Program of 1 KiB of code (ParamBytes 00 03 FF) and the data flash: the frames
// as sent, four code frames with the last ending in ETX, and the chip's status frames.
TEST(Boot16Traces, Uart1wFramesDecodeWithSigrok) {
    TestBoard board({.target = "uart1w", .preset = "code32k", .trace = {"TXD1", "RXD1"}});
    ParamBlock p = Param("13");
    p.ParamBytes[0] = 0x00, p.ParamBytes[1] = 0x03, p.ParamBytes[2] = 0xFF;
    board.WriteParam(p);
    Bytes image(0xF2000, 0xFF);
    const Bytes code = RandomBytes(0x400, 31), data = RandomBytes(0x1000, 32);
    std::copy(code.begin(), code.end(), image.begin());
    std::copy(data.begin(), data.end(), image.begin() + 0xF1000);
    const ProgramResult r = RunOn(board, UART1W_PROGRAM, "0", ImageData(image));
    ASSERT_EQ(r.status, 5) << Text(r) << board.FailInfo();
    const std::string vcd = board.TraceOf(r.pid);
    ASSERT_TRUE(fs::exists(vcd)) << vcd;

    Bytes expected;
    for (const Bytes& f : {kEntry, kRate115200, kReset, kSignature, kEntry, kRate115200, kReset}) {
        Append(expected, f);
    }
    Append(expected, Framed(0x01, {0x40, 0x00, 0x00, 0x00, 0xFF, 0x03, 0x00}, 0x03));
    for (int i = 0; i < 4; ++i) {
        Append(expected, Framed(0x02, Bytes(code.begin() + 256 * i, code.begin() + 256 * (i + 1)),
                                i == 3 ? 0x03 : 0x17));
    }
    Append(expected, kDataProgram);
    for (int i = 0; i < 16; ++i) {
        Append(expected, Framed(0x02, Bytes(data.begin() + 256 * i, data.begin() + 256 * (i + 1)),
                                i == 15 ? 0x03 : 0x17));
    }
    EXPECT_EQ(Between(UartFrames(vcd, "TXD1", 115200, kDownsample), 0), expected);

    const std::vector<Bytes> replies =
        StatusFrames(Between(UartFrames(vcd, "RXD1", 115200, kDownsample), 0));
    // Rate set, reset, signature status and frame; rate set, reset, 0x40 status, 4 frame
    // replies, completion, 0x40 status, 16 frame replies, completion.
    ASSERT_EQ(replies.size(), 4u + 3u + 4u + 1u + 1u + 16u + 1u);
    EXPECT_EQ(replies[0][0], 0x06);
    EXPECT_EQ(replies[3].size(), 22u) << "the signature";
    EXPECT_EQ(replies[3][0], 0x10);
    for (size_t i : {7u, 8u, 9u, 10u, 13u}) EXPECT_EQ(replies[i], (Bytes{0x06, 0x06})) << i;
    EXPECT_EQ(replies[11], Bytes{0x06}) << "the completion status";
}

// At 115200 the entry byte, the rate set with speed byte 0x01 and the chip's answer; after it
// the board sends at 240385 (UBRDIV 12) and the chip answers at 250000.
TEST(Boot16Traces, CodeOnlySwitchesTheRateAfterTheRateSet) {
    TestBoard board({.target = "uart1w", .preset = "code32k", .trace = {"TXD1", "RXD1"}});
    board.WriteParam(Param(""));
    const ProgramResult r = RunOn(board, CODEONLY_PROGRAM, "1", ImageData({}));
    ASSERT_EQ(r.status, 5) << Text(r) << board.FailInfo();
    const std::string vcd = board.TraceOf(r.pid);
    ASSERT_TRUE(fs::exists(vcd)) << vcd;

    const std::vector<UartFrame> slowTx = UartFrames(vcd, "TXD1", 115200, kDownsample);
    Bytes slow{0x3A};
    Append(slow, kRateCode);
    ASSERT_GE(slowTx.size(), slow.size());
    EXPECT_EQ(Between(slowTx, 0, slowTx[slow.size() - 1].start + 1), slow);
    const std::vector<UartFrame> slowRx = UartFrames(vcd, "RXD1", 115200, kDownsample);
    ASSERT_GE(slowRx.size(), 7u);
    const Bytes rateReply = Between(slowRx, 0, slowRx[6].start + 1);
    EXPECT_EQ(StatusFrames(rateReply), (std::vector<Bytes>{{0x06, 0x01, 0x21}}));
    const uint64_t switched = slowRx[6].start + Sample(10 / 115200.0);

    Bytes fast = kReset;
    Append(fast, kSignature);
    EXPECT_EQ(Between(UartFrames(vcd, "TXD1", 240385, kDownsample), switched), fast);
    const std::vector<Bytes> replies =
        StatusFrames(Between(UartFrames(vcd, "RXD1", 250000, kDownsample), switched));
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0], Bytes{0x06});
    EXPECT_EQ(replies[2].size(), 22u);
}

std::string Hex(const Bytes& bytes) {
    std::string s;
    for (uint8_t b : bytes) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", b);
        s += h;
    }
    return s;
}

// Security: at 4800 the synchronisation, the download (header, 920 bytes, their sum) and the
// hand-over; at 38400 the ready check and one program-block command whose data carry 0x01 at
// offset 1 and whose CRC is the data's CRC-16/XMODEM.
TEST(Boot16Traces, LoaderAndSecurityDecodeWithSigrok) {
    TestBoard board({.target = "ramloader", .trace = {"TXD1", "RXD1"}});
    ParamBlock p = Param("");
    p.IdMaker = 0x11;
    board.WriteParam(p);
    const Bytes image = RandomBytes(512, 41);
    const ProgramResult r = RunOn(board, LOADER_PROGRAM, "6", ImageData(image, 0xFF0000));
    ASSERT_EQ(r.status, 5) << Text(r) << board.FailInfo();
    const std::string vcd = board.TraceOf(r.pid);
    ASSERT_TRUE(fs::exists(vcd)) << vcd;

    // The ROM's answers at 4800: the synchronisation, the download's, the loader's two.
    const std::vector<UartFrame> romRx = UartFrames(vcd, "RXD1", 4800, kDownsample);
    ASSERT_GE(romRx.size(), 4u);
    EXPECT_EQ(Between(romRx, 0, romRx[3].start + 1), (Bytes{0x11, 0x01, 0x11, '1'}));
    const uint64_t switched = romRx[3].start + Sample(10 / 4800.0);

    const Bytes slow = Between(UartFrames(vcd, "TXD1", 4800, kDownsample), 0, switched);
    ASSERT_EQ(slow.size(), 1u + 5 + 920 + 1 + 1 + 5) << "the bytes sent at 4800";
    EXPECT_EQ(Bytes(slow.begin(), slow.begin() + 6), (Bytes{0x18, 0x00, 0x01, 0x90, 0x03, 0x98}));
    const Bytes loader(slow.begin() + 6, slow.begin() + 6 + 920);
    EXPECT_EQ(std::string(loader.begin(), loader.begin() + 14), "RAMLOADER16 v1");
    const unsigned sum = std::accumulate(slow.begin() + 1, slow.begin() + 6 + 920, 0u);
    EXPECT_EQ(slow[6 + 920], sum & 0xFF) << "the 8-bit sum of header and image";
    EXPECT_EQ(Bytes(slow.end() - 6, slow.end()), (Bytes{0x18, 0x40, 0x00, 0x00, 0x00, 0x00}));

    const Bytes fast = Between(UartFrames(vcd, "TXD1", 38400, kDownsample), switched);
    ASSERT_EQ(fast.size(), 1u + 4 + 512 + 2);
    EXPECT_EQ(Bytes(fast.begin(), fast.begin() + 5), (Bytes{0xE8, 0x08, 0x00, 0x00, 0xFF}));
    const Bytes block(fast.begin() + 5, fast.begin() + 5 + 512);
    Bytes expected(image.begin(), image.begin() + 512);
    expected[1] = 0x01;
    EXPECT_EQ(block, expected);
    const std::string crc = Capture(
        "python3 -c \"import binascii; print(binascii.crc_hqx("
        "bytes.fromhex('" +
        Hex(block) + "'), 0))\"");
    ASSERT_FALSE(crc.empty()) << "python3 did not run";
    EXPECT_EQ(fast[517] << 8 | fast[518], std::stoi(crc)) << "high byte first";
    EXPECT_EQ(Between(UartFrames(vcd, "RXD1", 38400, kDownsample), switched),
              (Bytes{'1', '0', '1', '0', '1'}));
}

// The annotations of one spi decoder class, as bytes.
Bytes SpiBytes(const std::string& vcd, const std::string& which) {
    std::istringstream in(SigrokDecode(
        "vcd:downsample=20", vcd,
        "-P spi:clk=GPG5:mosi=GPH4:miso=GPH5:cs=GPH6:cs_polarity=active-low:cpol=1:cpha=1:"
        "bitorder=lsb-first -A spi=" +
            which));
    Bytes out;
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) {
            out.push_back(static_cast<uint8_t>(std::stoul(line.substr(colon + 2), nullptr, 16)));
        }
    }
    return out;
}

// ReadID: clock line 5, data to the chip on line 1, from it on line 0, least significant bit
// first, BUSY (line 2) as the chip select: the ID check with the image's seven ID bytes, then
// the status read answered with SRD ready and SRD1 "ID verified".
TEST(Boot16Traces, SyncBootBytesDecodeWithSigrokSpi) {
    TestBoard board({.target = "syncboot", .trace = {"GPG5", "GPH4", "GPH5", "GPH6"}});
    ParamBlock p = MakeParam("ReadID,Program,Read,Verify,Erase,BlankCheck", "", 0, 0x14000);
    p.ParamWords[2] = 0x14;
    board.WriteParam(p);
    Bytes image(0x100000, 0xFF);
    const uint32_t idAt[] = {0xFFFDF, 0xFFFE3, 0xFFFEB, 0xFFFEF, 0xFFFF3, 0xFFFF7, 0xFFFFB};
    for (int i = 0; i < 7; ++i) image[idAt[i]] = static_cast<uint8_t>(0xA1 + i);
    const ProgramResult r = RunOn(board, SYNCBOOT_PROGRAM, "1", ImageData(image));
    ASSERT_EQ(r.status, 5) << Text(r) << board.FailInfo();
    const std::string vcd = board.TraceOf(r.pid);
    ASSERT_TRUE(fs::exists(vcd)) << vcd;

    const Bytes out = SpiBytes(vcd, "mosi-data");
    ASSERT_EQ(out.size(), 5u + 7 + 1 + 2);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 13), (Bytes{0xF5, 0xDF, 0xFF, 0x0F, 0x07, 0xA1, 0xA2,
                                                           0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0x70}));
    const Bytes in = SpiBytes(vcd, "miso-data");
    ASSERT_EQ(in.size(), out.size());
    EXPECT_EQ(Bytes(in.end() - 2, in.end()), (Bytes{0x80, 0x0C}));
}

}  // namespace
