// ReadId on the wire: the lines the device model resolves, recorded as a VCD trace, read back
// as the level of C2D at each rising C2CK edge and held against the frames of the interface.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "c2_job.h"

namespace {

// The C2D level at each rising C2CK edge of a trace of the two lines.
std::string SampledBits(const std::string& path) {
    std::ifstream in(path);
    std::map<std::string, std::string> names;  // VCD identifier -> line name
    std::string line, bits;
    int ck = 1, d = 1;
    bool dumping = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string w;
        words >> w;
        if (w == "$var") {
            std::string type, width, id, name;
            words >> type >> width >> id >> name;
            names[id] = name;
        }
        if (w == "$dumpvars") dumping = true;
        if (w == "$end") dumping = false;
        if (w.size() < 2 || (w[0] != '0' && w[0] != '1')) continue;
        const int level = w[0] - '0';
        const std::string& name = names[w.substr(1)];
        if (name == "C2D") d = level;
        if (name != "C2CK") continue;
        if (level && !ck && !dumping) bits += static_cast<char>('0' + d);
        ck = level;
    }
    return bits;
}

TEST(Mcu8C2, ReadIdOnTheWire) {
    C2Job job("trace.file = /tmp/lines.vcd\ntrace.lines = C2CK,C2D\n");
    const sim::c2::WireStats before = job.Stats();
    const ProgramResult r = job.Run(kOpReadId);
    ASSERT_EQ(r.status, 5) << job.board.FailInfo();
    // The end of the reset pulse; address write 0x00: START, INS 11, the address, STOP; data
    // read: START, INS 00, LENGTH 00, WAIT (two strobes of 0, then 1), 0x0A LSB first, STOP.
    const std::string want = std::string("1") + "1" + "11" + "00000000" + "1" + "1" + "00" + "00" +
                             "001" + "01010000" + "1";
    EXPECT_EQ(SampledBits(job.board.TraceOf(r.pid)), want);
    const sim::c2::WireStats s = job.Stats();
    EXPECT_EQ(s.strobes - before.strobes, want.size() - 1);
    EXPECT_EQ(s.frames - before.frames, 2u);
}

}  // namespace
