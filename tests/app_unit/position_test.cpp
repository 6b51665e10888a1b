// The position number on the two port-E lines, as a device on those lines sees it.
#include <gtest/gtest.h>

#include "framework/bringup.h"
#include "launch.h"
#include "platform.h"
#include "sim.h"

namespace {

// Samples GPE15 (inverted data) at each rising edge of GPE14.
class PositionReceiver final : public sim::GpioDevice {
  public:
    void OnPortChange(sim::Port port) override {
        if (port != sim::PE) return;
        const int clock = sim::BoardOutput(sim::PE, 14);
        if (clock == 1 && last_ == 0) value = (value << 1) | (sim::BoardOutput(sim::PE, 15) == 0);
        last_ = clock;
    }
    unsigned value = 0;

  private:
    int last_ = -1;
};

TEST(ShiftPos, ShiftsTheLowEightBitsMostSignificantFirst) {
    plat::System("mknod /dev/mem c 1 1");
    ASSERT_EQ(MapHwRegs(), 1);
    InitGpio();
    for (const auto& [position, bits] : {std::pair{0x1A5, 0xA5u}, {0x00, 0x00u}, {0x81, 0x81u}}) {
        PositionReceiver receiver;
        sim::AttachGpio(&receiver);
        ShiftPos(position);
        sim::DetachGpio(&receiver);
        EXPECT_EQ(receiver.value, bits) << "position " << position;
    }
}

}  // namespace
