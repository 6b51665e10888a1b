// "/dev/lcd" and "/dev/key": the front panel's drivers over the shared board state.
// Key code 3 takes the board's serial number (kept in the state, recorded in nodes.log).
#include <chrono>
#include <thread>

#include "board_state.h"
#include "front_panel.h"
#include "registry.h"
#include "sandbox.h"
#include "sim.h"

namespace sim {
namespace {

class LcdNode final : public NodeModel {
  public:
    int Ioctl(unsigned long code, unsigned long arg) override {
        return LcdControl(State().lcd, code, arg);
    }
};

class KeyNode final : public NodeModel {
  public:
    int Ioctl(unsigned long code, unsigned long arg) override {
        KeyState& key = State().key;
        if (code == 1) {
            const int read = KeyRead(key);
            // The programs poll the keypad in tight loops; a read that finds no key takes a
            // little real time, as a driver call does, so that an idle menu does not hold a
            // processor of the machine.
            if (read == kNoKey) std::this_thread::sleep_for(std::chrono::microseconds(200));
            return read;
        }
        if (code == 3) {
            key.serial = static_cast<int32_t>(arg);
            AppendBoardLog("nodes.log", "/dev/key ioctl 3 " + std::to_string(arg));
            return 0;
        }
        return -1;
    }
};

SIM_REGISTER(RegisterDefaultNode("/dev/lcd", [] { return std::make_unique<LcdNode>(); }));
SIM_REGISTER(RegisterDefaultNode("/dev/key", [] { return std::make_unique<KeyNode>(); }));

}  // namespace
}  // namespace sim
