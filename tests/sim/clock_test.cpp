#include <gtest/gtest.h>
#include <time.h>

#include <functional>

#include "platform.h"
#include "sandbox_fixture.h"
#include "sim.h"

namespace {

using simtest::SandboxRoot;

double RealMs(const std::function<void()>& f) {
    timespec a{}, b{};
    clock_gettime(CLOCK_MONOTONIC, &a);
    f();
    clock_gettime(CLOCK_MONOTONIC, &b);
    return (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
}

TEST(Clock, PausesFollowTheTimeScale) {
    const std::string conf = SandboxRoot() + "/.board/board.conf";
    simtest::WriteFile(conf, "time.scale = 0\n");
    uint64_t t0 = sim::NowNs();
    EXPECT_LT(RealMs([] { plat::Sleep(30); }), 100.0);
    EXPECT_EQ(sim::NowNs() - t0, 30'000'000'000u);

    simtest::WriteFile(conf, "time.scale = 0.1  # a tenth of real time\n");
    double ms = RealMs([] { EXPECT_EQ(plat::Usleep(300000), 0); });
    EXPECT_GE(ms, 29.0);
    EXPECT_LT(ms, 250.0);
}

}  // namespace
