// The PC stores a project holding an ICSP program and its buffer on the SD card, selects it and
// runs AUTO through the control program; the chip ends up holding the buffer. One run per
// program family: the configuration-word program, the executive and plain-ICSP programs, the
// 14-bit and 12-bit programs.
#include <algorithm>
#include <fstream>
#include <functional>

#include "auto_run.h"
#include "board_fixture.h"
#include "icsp16_facts.h"
#include "icsp16_store.h"
#include "icsp8_store.h"
#include "prjbuild.h"

namespace e2e {
namespace {

Bytes ReadHostFile(const Board& board, const std::string& boardPath) {
    std::ifstream in(board.Host(boardPath), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Program memory of the 16-bit chip as it keeps it: 24-bit words.
std::vector<uint32_t> Icsp16Words(const Board& board, const char* preset) {
    Bytes image = ReadHostFile(board, "/.board/icsp16.mem");
    const sim::icsp16::Preset& p = *sim::icsp16::FindPreset(preset);
    image.resize(sim::icsp16::StoreBytes(p));
    const sim::icsp16::Store store(image, p);
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < p.instructions; ++i) words.push_back(store.Word(i));
    return words;
}

std::vector<uint32_t> Icsp8Words(const Board& board, const char* preset) {
    Bytes image = ReadHostFile(board, "/.board/icsp8.mem");
    const sim::icsp8::Preset& p = *sim::icsp8::FindPreset(preset);
    image.resize(sim::icsp8::StoreBytes(p));
    const sim::icsp8::Store store(image, p);
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < p.words; ++i) words.push_back(store.Word(i));
    return words;
}

struct Family {
    const char* id;  // the test's parameter name
    const char* name;
    const char* target;
    const char* preset;
    const char* program;
    const char* opNames;
    const char* autoSeq;
    std::vector<std::string> steps;               // the labels of the operations' ends
    std::function<void(prjbuild::Project&)> job;  // the parameter block's slots and the buffer
    std::function<void(const Board&, const Bytes&)> expect;  // the chip after the run
};

constexpr const char* kIcsp24Ops = "ReadId,Program,Read,Verify,BlankCheck,Erase,Security";
constexpr const char* kIcsp8Ops = "Program,Read,Verify,BlankCheck,Erase,Protect";

// The 24-bit words of a 4-byte-per-instruction buffer.
uint32_t Word24(const Bytes& buffer, size_t i) {
    return buffer[4 * i] | buffer[4 * i + 1] << 8 | buffer[4 * i + 2] << 16;
}

void ExpectIcsp16(const Board& board, const Bytes& buffer, const char* preset, size_t protectWord,
                  uint32_t protectBits) {
    const std::vector<uint32_t> words = Icsp16Words(board, preset);
    for (size_t i = 0; i < buffer.size() / 4; ++i) {
        const uint32_t want = Word24(buffer, i) | (i == protectWord ? protectBits : 0);
        ASSERT_EQ(words[i], want) << "instruction " << i;
    }
}

const Family kFamilies[] = {
    {"Cfgword",
     "configuration words",
     "icsp16",
     "b32-5632",
     ICSP_PROGRAM,
     kIcsp24Ops,
     "1624",
     {"1", "6", "2", "4", "0"},
     [](prjbuild::Project& p) {
         p.param.IdDevice = sim::icsp16::FindPreset("b32-5632")->deviceId;
         p.buffers.push_back(prjbuild::Pattern(4 * 5632, 17));
     },
     // Configuration word 1 left unprotected.
     [](const Board& b, const Bytes& buffer) {
         ExpectIcsp16(b, buffer, "b32-5632", 5631, 0x3000);
     }},
    {"Exec",
     "executive",
     "icsp16",
     "c-44032",
     EXEC_PROGRAM,
     "ReadId,Program,Read,Verify,BlankCheck,Erase,Security,ProgExcutive,ReadExcutive",
     "8624",
     {"8", "6", "2", "4", "0"},
     [](prjbuild::Project& p) {
         p.param.ParamWords[2] = 5;
         Bytes image = prjbuild::Pattern(0x2B000, 18);
         image[0x2AFF6] = 0xFF;  // the protection word's upper byte reads as ones
         image[0x2AFF5] = 0xFF;
         image[0x2AFF4] |= 0xCC;
         p.buffers.push_back(image);
     },
     [](const Board& b, const Bytes& buffer) { ExpectIcsp16(b, buffer, "c-44032", 0xABFD, 0x3); }},
    {"Plain",
     "plain ICSP",
     "icsp16",
     "c-11264",
     PLAIN_PROGRAM,
     kIcsp24Ops,
     "624",
     {"6", "2", "4", "0"},
     [](prjbuild::Project& p) {
         p.param.IdDevice = sim::icsp16::FindPreset("c-11264")->deviceId;
         p.param.ParamWords[2] = 1;
         Bytes image = prjbuild::Pattern(4 * 11264, 19);
         image[4 * 11264 - 10] = 0xFF;
         image[4 * 11264 - 11] = 0xFF;
         image[4 * 11264 - 12] |= 0xCC;
         p.buffers.push_back(image);
     },
     [](const Board& b, const Bytes& buffer) { ExpectIcsp16(b, buffer, "c-11264", 11261, 0x3); }},
    {"Icsp14",
     "14-bit words",
     "icsp8",
     "m14-2k",
     ICSP14_PROGRAM,
     kIcsp8Ops,
     "513",
     {"5", "1", "3", "0"},
     [](prjbuild::Project& p) {
         p.param.ParamWords[0] = 7;
         std::fill(std::begin(p.param.ConfigBlock), std::end(p.param.ConfigBlock), 0xFF);
         Bytes buffer = prjbuild::Pattern(0x1E200, 20);
         for (size_t i = 1; i < 2 * 2048; i += 2) buffer[i] &= 0x3F;
         for (size_t i = 0x1E001; i < buffer.size(); i += 2) buffer[i] = 0;
         p.buffers.push_back(buffer);
     },
     [](const Board& b, const Bytes& buffer) {
         const std::vector<uint32_t> words = Icsp8Words(b, "m14-2k");
         for (size_t i = 0; i < words.size(); ++i) {
             ASSERT_EQ(words[i], buffer[2 * i] | buffer[2 * i + 1] << 8) << "word " << i;
         }
     }},
    {"Icsp12",
     "12-bit words",
     "icsp8",
     "b12-512",
     ICSP12_PROGRAM,
     kIcsp8Ops,
     "513",
     {"5", "1", "3", "0"},
     [](prjbuild::Project& p) {
         p.param.ParamBytes[0] = 1;
         std::fill(std::begin(p.param.ConfigBlock), std::end(p.param.ConfigBlock), 0xFF);
         Bytes buffer = prjbuild::Pattern(2 * 512, 21);
         for (size_t i = 1; i < buffer.size(); i += 2) buffer[i] &= 0x0F;
         p.buffers.push_back(buffer);
     },
     [](const Board& b, const Bytes& buffer) {
         const std::vector<uint32_t> words = Icsp8Words(b, "b12-512");
         for (size_t i = 0; i < words.size(); ++i) {
             ASSERT_EQ(words[i], buffer[2 * i] | buffer[2 * i + 1] << 8) << "word " << i;
         }
     }},
};

class IcspFromStoredProject : public testing::TestWithParam<const Family*> {};

TEST_P(IcspFromStoredProject, AutoProgramsBuffer) {
    const Family& f = *GetParam();
    {
        Board board(std::string("target = ") + f.target + "\ntarget.preset = " + f.preset + "\n");
        board.Start();
        board.Remote();

        prjbuild::Project project;
        project.param = prjbuild::MakeParam({.deviceName = "ICSP",
                                             .description = f.name,
                                             .opNames = f.opNames,
                                             .autoSeq = f.autoSeq,
                                             .vccLevel = 33,
                                             .vppLevel = 130});
        project.param.Vcc2Level = 33;
        project.algo = prjbuild::ReadFile(f.program);
        f.job(project);
        const Bytes& buffer = project.buffers[0];
        board.Store("icsp.prj", prjbuild::Build(project));
        board.ExpectRecords({{128, 4}});
        board.Command(7, 0, 0, "icsp.prj");
        board.ExpectRecords({{133, 360, "1"}});
        EXPECT_EQ(board.ReceiveData(360).size(), 360u);
        board.ExpectRecords({{128, 11}});
        const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
        board.Piece(1, Bytes(par, par + sizeof project.param));

        const auto steps = RunAuto(board, buffer);
        ASSERT_TRUE(steps);
        EXPECT_EQ(*steps, f.steps);
        f.expect(board, buffer);
    }
}

INSTANTIATE_TEST_SUITE_P(Icsp, IcspFromStoredProject, testing::ValuesIn([] {
                             std::vector<const Family*> v;
                             for (const Family& f : kFamilies) v.push_back(&f);
                             return v;
                         }()),
                         [](const testing::TestParamInfo<const Family*>& info) {
                             return std::string(info.param->id);
                         });

}  // namespace
}  // namespace e2e
