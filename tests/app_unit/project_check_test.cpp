// The head-block check of a project file, the word sum and the names the PC may use.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "prjbuild.h"
#include "store.h"

namespace {

struct Parts {
    PrjHeader head;
    PrjInfo info;
    ParamBlock param;
    int64_t size;
};

Parts HeadOf(const prjbuild::Bytes& file) {
    Parts p{};
    std::memcpy(&p.head, file.data(), sizeof p.head);
    std::memcpy(&p.info, file.data() + 40, sizeof p.info);
    std::memcpy(&p.param, file.data() + 252, sizeof p.param);
    p.size = int64_t(file.size());
    return p;
}

prjbuild::Bytes Valid() {
    prjbuild::Project project;
    prjbuild::ParamFields fields;
    fields.deviceName = "DEV";
    fields.description = "a chip";
    project.param = prjbuild::MakeParam(fields);
    project.algo = prjbuild::Bytes(100, 1);
    project.buffers = {prjbuild::Bytes(10, 2), prjbuild::Bytes(33, 3)};
    return prjbuild::Build(project);
}

TEST(Chkprj, TellsTheFirstFaultOfTheHeadBlocks) {
    struct Case {
        const char* what;
        void (*spoil)(Parts&);
        int result;
    };
    const Case cases[] = {
        {"valid", [](Parts&) {}, 0},
        {"name of 32 runs into the description",
         [](Parts& p) { std::memset(p.param.DeviceName, 'N', 32); }, 1},
        {"description of 61", [](Parts& p) { std::memset(p.param.Description, 'D', 61); }, 1},
        {"description of 60", [](Parts& p) { std::memset(p.param.Description, 'D', 60); }, 0},
        {"no buffer", [](Parts& p) { p.info.BufCount = 0; }, 2},
        {"seven buffers before the end test",
         [](Parts& p) {
             p.info.BufCount = 7;
             p.size += 1;
         },
         2},
        {"last buffer one byte short", [](Parts& p) { p.size += 1; }, 3},
        {"64-bit end", [](Parts& p) { p.info.BufOffset[1] += int64_t(1) << 32; }, 3},
        // Size and offset come from the file: their sum is not taken past 64 bits.
        {"end beyond 64 bits",
         [](Parts& p) {
             p.info.BufSize[1] = INT64_MAX;
             p.info.BufOffset[1] = 1;
         },
         3},
        {"end that wraps to the file size",
         [](Parts& p) {
             p.info.BufSize[1] = INT64_MIN;
             p.info.BufOffset[1] = INT64_MIN + p.size;
         },
         3},
        {"negative size",
         [](Parts& p) {
             p.info.BufOffset[1] += 10;
             p.info.BufSize[1] = -10;
         },
         3},
    };
    for (const Case& c : cases) {
        Parts p = HeadOf(Valid());
        c.spoil(p);
        EXPECT_EQ(Chkprj(p.head, p.param, p.info, p.size), c.result) << c.what;
    }
}

TEST(WordSum, SumsCompleteLittleEndianWordsAndWraps) {
    const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x77};
    EXPECT_EQ(WordSum(bytes, sizeof bytes), 1u) << "wraps; the trailing byte is no word";
    EXPECT_EQ(WordSum(bytes, 3), 0u);
    const prjbuild::Bytes file = Valid();
    EXPECT_EQ(WordSum(file.data() + 40, file.size() - 40), HeadOf(file).head.words[7]);
}

TEST(PcNameSafe, RefusesNamesThatLeaveTheCard) {
    for (const char* bad : {"", "../a.prj", "a/b.prj", "a\\b.prj", "..", "x..prj", "/abs.prj"})
        EXPECT_FALSE(PcNameSafe(bad)) << bad;
    for (const char* good : {"a.prj", "A B.PRJ", "x.y.prj", ".hidden.prj"})
        EXPECT_TRUE(PcNameSafe(good)) << good;
}

}  // namespace
