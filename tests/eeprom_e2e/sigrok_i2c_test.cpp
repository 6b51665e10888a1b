// The I2C EEPROM programs as a peer sees them on the wire: SCL and SDA as the bus resolves them,
// recorded as VCD in simulated time and decoded by sigrok-cli's i2c and eeprom24xx decoders.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "eeprom_job.h"
#include "random_bytes.h"
#include "sigrok.h"

namespace {

using enum EepromProgram;

constexpr const char* kI2c = "-P i2c:scl=SCL:sda=SDA";
constexpr const char* kI2cAnnotations =
    "i2c=start:repeat-start:stop:ack:nack:address-write:address-read:data-write:data-read";

// The decoders' output for the trace: i2c's annotations with eeprom24xx's, stacked on i2c for
// the part chip.
std::string Decode(const std::string& vcd, const std::string& chip) {
    return SigrokDecode("vcd:downsample=10", vcd,
                        std::string(kI2c) + ",eeprom24xx:chip=" + chip + " -A " + kI2cAnnotations +
                            ",eeprom24xx=ops");
}

// One bus transaction as the i2c decoder shows it: what follows a start up to the next start.
struct Transaction {
    std::vector<std::string> items;  // "W50", "w00", "r5A", "ACK", "NACK", "Stop"
};

std::vector<Transaction> Transactions(const std::string& decoded) {
    std::istringstream in(decoded);
    std::vector<Transaction> out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("i2c-1: ", 0) != 0) continue;
        const std::string a = line.substr(7);
        const auto hex = [&a] { return a.substr(a.rfind(' ') + 1); };
        if (a == "Start" || a == "Start repeat") {
            out.emplace_back();
            continue;
        }
        if (out.empty() || a == "Write" || a == "Read") continue;  // the R/W bit's own mark
        std::string item = a;
        if (a.rfind("Address write", 0) == 0) item = "W" + hex();
        if (a.rfind("Address read", 0) == 0) item = "R" + hex();
        if (a.rfind("Data write", 0) == 0) item = "w" + hex();
        if (a.rfind("Data read", 0) == 0) item = "r" + hex();
        out.back().items.push_back(item);
    }
    return out;
}

// The eeprom24xx decoder's operations.
std::vector<std::string> Operations(const std::string& decoded) {
    std::istringstream in(decoded);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("eeprom24xx-1: ", 0) == 0) out.push_back(line.substr(14));
    return out;
}

std::string Hex(uint8_t b) {
    char h[4];
    std::snprintf(h, sizeof h, "%02X", b);
    return h;
}

// eeprom_i2c_addr8 reads each byte with its own random read: the device byte carries address
// bits 8 and 9 (A0 to A6 for the four blocks of 1 KiB), the address byte the rest; each read
// ends with a NACK and the next starts again.
TEST(EepromTrace, Addr8RandomReadsDecode) {
    EepromJob job(kAddr8, "addr8-1k", "", true, {"SCL", "SDA"});
    job.SetMemory(job.image);
    const ProgramResult r = job.Run(kOpRead);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    const std::string decoded = Decode(job.board.TraceOf(r.pid), "generic");
    const std::vector<Transaction> t = Transactions(decoded);
    ASSERT_EQ(t.size(), 2u * 1024) << "a write of the address, then the read, per byte";
    for (uint32_t a = 0; a < 1024; ++a) {
        const std::string device = Hex(static_cast<uint8_t>(0x50 + a / 256));
        const std::vector<std::string> write{"W" + device, "ACK", "w" + Hex(a % 256), "ACK"};
        const std::vector<std::string> read{"R" + device, "ACK", "r" + Hex(job.image[a]), "NACK"};
        ASSERT_EQ(t[2 * a].items, write) << a;
        ASSERT_EQ(t[2 * a + 1].items, read) << a;
    }

    // eeprom24xx closes each random read at the start that follows it.
    int reads = 0;
    for (const std::string& op : Operations(decoded)) {
        char want[80];
        std::snprintf(want, sizeof want, "Random access read (addr=%02X, 1 byte): %02X",
                      reads % 256, job.image[reads]);
        ASSERT_EQ(op, want);
        ++reads;
    }
    EXPECT_EQ(reads, 1023);
}

// eeprom_i2c_addr16's page write: the device byte, two address bytes and a page, a stop, then
// the acknowledge poll: device bytes the busy chip does not answer, until one it answers, with
// no stop before the next page.
TEST(EepromTrace, Addr16PageWriteAndPollDecode) {
    EepromJob job(kAddr16, "addr16-4k", "", true, {"SCL", "SDA"});
    job.SetSize(64);
    job.param.ParamWords[0] = 32;
    const ProgramResult r = job.Run(kOpProgram);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    const std::string decoded = Decode(job.board.TraceOf(r.pid), "onsemi_cat24c256");
    const std::vector<Transaction> t = Transactions(decoded);
    size_t i = 0;
    for (uint32_t page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        ASSERT_LT(i, t.size());
        std::vector<std::string> write{"W50", "ACK", "w00", "ACK", "w" + Hex(page * 32), "ACK"};
        for (uint32_t b = 0; b < 32; ++b) {
            write.push_back("w" + Hex(job.image[page * 32 + b]));
            write.push_back("ACK");
        }
        write.push_back("Stop");
        EXPECT_EQ(t[i++].items, write);
        int busy = 0;
        while (i < t.size() && t[i].items == std::vector<std::string>{"W50", "NACK"}) ++i, ++busy;
        EXPECT_GT(busy, 10) << "5 ms of write cycle";
        ASSERT_LT(i, t.size());
        EXPECT_EQ(t[i++].items, (std::vector<std::string>{"W50", "ACK"}));
    }
    EXPECT_EQ(i, t.size());

    // eeprom24xx takes the first page; the later ones follow an acknowledged poll without a
    // stop, which it does not follow.
    const std::vector<std::string> ops = Operations(decoded);
    ASSERT_FALSE(ops.empty());
    std::string want = "Page write (addr=0000, 32 bytes):";
    for (int b = 0; b < 32; ++b) want += " " + Hex(job.image[b]);
    EXPECT_EQ(ops[0], want);
}

}  // namespace
