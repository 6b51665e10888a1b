#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform.h"
#include "sandbox.h"
#include "sandbox_fixture.h"

namespace {

using simtest::SandboxRoot;

struct PathCase {
    const char* board;
    const char* host;  // relative to the root; nullptr: refused
};

TEST(PathMapping, BoardPathsLandInsideTheRoot) {
    const std::string root = "/r";
    const PathCase cases[] = {
        {"/tmp/par", "/tmp/par"},
        {"/proc/cmdline", "/proc/cmdline"},
        {"tmp/par", "/tmp/par"},
        {"/tmp//isp/./sys/", "/tmp/isp/sys"},
        {"/tmp/isp/../par", "/tmp/par"},
        {"/..", nullptr},
        {"/tmp/../../etc/passwd", nullptr},
        {"../x", nullptr},
    };
    for (const PathCase& c : cases) {
        std::string mapped = sim::MapBoardPath(root, c.board);
        if (c.host)
            EXPECT_EQ(mapped, root + c.host) << c.board;
        else
            EXPECT_EQ(mapped, "") << c.board;
    }
}

TEST(PathMapping, CardNamesMatchIgnoringCaseOnlyUnderMmc) {
    const std::string& root = SandboxRoot();
    simtest::WriteFile(root + "/tmp/mmc/Projects/Chip.PRJ", "x");
    simtest::WriteFile(root + "/tmp/isp/Upper", "y");
    EXPECT_EQ(plat::HostPath("/tmp/mmc/projects/chip.prj"), root + "/tmp/mmc/Projects/Chip.PRJ");
    EXPECT_EQ(plat::HostPath("/tmp/MMC/projects"), root + "/tmp/MMC/projects");
    EXPECT_EQ(plat::HostPath("/tmp/isp/upper"), root + "/tmp/isp/upper");
    // A new file keeps its name in an existing directory matched by case.
    EXPECT_EQ(plat::HostPath("/tmp/mmc/PROJECTS/new.prj"), root + "/tmp/mmc/Projects/new.prj");

    FILE* f = plat::Fopen("/tmp/mmc/PROJECTS/CHIP.prj", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 'x');
    fclose(f);
}

TEST(PathMapping, EscapesAreRefusedByEveryCall) {
    SandboxRoot();
    struct stat st {};
    EXPECT_EQ(plat::Open("/../etc/passwd", O_RDONLY), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(plat::Fopen("/../../etc/passwd", "r"), nullptr);
    EXPECT_EQ(plat::Stat("/tmp/../../etc", &st), -1);
    EXPECT_EQ(plat::OpenDir("/.."), nullptr);
}

}  // namespace
