#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform.h"
#include "sandbox_fixture.h"
#include "sim.h"

namespace {

namespace fs = std::filesystem;
using simtest::ReadFile;
using simtest::SandboxRoot;
using simtest::WriteFile;

constexpr int kFailed = 1 << 8;

TEST(Shell, MknodMakesANodeEntryAndKeepsAnExistingOne) {
    const std::string& root = SandboxRoot();
    EXPECT_EQ(plat::System("mknod /dev/usbcmd c 52 1"), 0);
    EXPECT_EQ(ReadFile(root + "/dev/usbcmd"), "c 52 1\n");
    EXPECT_NE(plat::System("mknod /dev/usbcmd c 9 9"), 0);
    EXPECT_EQ(ReadFile(root + "/dev/usbcmd"), "c 52 1\n");
    EXPECT_EQ(plat::System("mknod /dev/sd b 179 0"), 0);
    EXPECT_EQ(ReadFile(root + "/dev/sd"), "b 179 0\n");
    for (const char* bad :
         {"mknod /dev/x q 1 1", "mknod /dev/x c one 1", "mknod /dev/x c 1", "mknod /../x c 1 1"})
        EXPECT_EQ(plat::System(bad), kFailed) << bad;
    EXPECT_FALSE(fs::exists(root + "/dev/x"));
}

TEST(Shell, CopyRemoveAndChmodActInsideTheSandbox) {
    const std::string& root = SandboxRoot();
    WriteFile(root + "/tmp/mmc/SYS/app", "new app");
    WriteFile(root + "/tmp/mmc/SYS/sub/cfg", "cfg");
    WriteFile(root + "/tmp/isp/sys/app", "old app");
    WriteFile(root + "/tmp/isp/sys/keep", "kept");

    // The card's directory is found whatever its case, and merges over the target.
    EXPECT_EQ(plat::System("cp -r /tmp/mmc/sys  /tmp/isp"), 0);
    EXPECT_EQ(ReadFile(root + "/tmp/isp/SYS/app"), "new app");
    EXPECT_EQ(ReadFile(root + "/tmp/isp/SYS/sub/cfg"), "cfg");
    EXPECT_EQ(plat::System("cp /tmp/mmc/sys /tmp/other"), kFailed) << "a directory needs -r";
    EXPECT_EQ(plat::System("cp /tmp/mmc/sys/app /tmp/algo"), 0);
    EXPECT_EQ(ReadFile(root + "/tmp/algo"), "new app");

    EXPECT_EQ(plat::System("chmod 755 /tmp/algo"), 0);
    struct stat st {};
    ASSERT_EQ(stat((root + "/tmp/algo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(plat::System("chmod 9x /tmp/algo"), kFailed);

    EXPECT_EQ(plat::System("rm /tmp/isp/sys"), kFailed) << "a directory needs -r";
    EXPECT_EQ(plat::System("rm /tmp/missing"), kFailed);
    EXPECT_EQ(plat::System("rm -f /tmp/missing"), 0);
    EXPECT_EQ(plat::System("rm -r /tmp/isp/sys"), 0);
    EXPECT_FALSE(fs::exists(root + "/tmp/isp/sys"));
    EXPECT_EQ(plat::System("rm -rf /"), kFailed);
    EXPECT_EQ(plat::System("rm -r /tmp/../.."), kFailed);
    EXPECT_EQ(plat::System("cp /tmp/algo /../stolen"), kFailed);
    EXPECT_TRUE(fs::exists(root + "/tmp/algo"));
}

// What the shell log gained since mark (tests may share one sandbox when run in one process).
std::string LogSince(size_t mark) {
    return ReadFile(SandboxRoot() + "/.board/shell.log").substr(mark);
}
size_t LogMark() {
    return ReadFile(SandboxRoot() + "/.board/shell.log").size();
}

TEST(Shell, CommandsAreLoggedAndUnknownOnesFail) {
    size_t mark = LogMark();
    EXPECT_EQ(plat::System("mount -t vfat /dev/sd /tmp/mmc"), 0);
    EXPECT_EQ(plat::System("ifconfig eth0 up"), 0);
    EXPECT_EQ(plat::System("sync"), 0);
    EXPECT_NE(plat::System("wget http://example.invalid/x"), 0);
    EXPECT_EQ(LogSince(mark),
              "mount -t vfat /dev/sd /tmp/mmc\nifconfig eth0 up\nsync\n"
              "wget http://example.invalid/x\n");
}

TEST(Shell, RebootEndsTheProcessWithItsStatus) {
    size_t mark = LogMark();
    int status = simtest::InChild([] {
        plat::System("reboot");
        return 0;
    });
    EXPECT_EQ(status, sim::kRebootExitStatus);
    EXPECT_EQ(LogSince(mark), "reboot\n");
}

}  // namespace
