#include "board_state.h"

#include <cstring>
#include <map>
#include <mutex>

#include "sandbox.h"
#include "sim.h"

namespace sim {
namespace {

void Reset(BoardState& s) {
    memset(static_cast<void*>(&s), 0, sizeof s);
    s.magic = kStateMagic;
    s.version = kStateVersion;
    s.size = sizeof s;
    memset(s.lcd.ddram, ' ', sizeof s.lcd.ddram);
    s.lcd.increment = 1;
    s.lcd.displayOn = 1;  // the driver switches the display on at boot
    s.key.heldCode = 63;
    s.key.serial = -1;
}

}  // namespace

BoardState& StateAt(const std::string& root) {
    static std::mutex lock;
    static std::map<std::string, BoardState*> states;
    std::lock_guard guard(lock);
    BoardState*& state = states[root];
    if (!state) {
        auto bytes = MapFileShared(BoardDir(root) + "/state", sizeof(BoardState), 0,
                                   [](std::span<uint8_t> b, bool) {
                                       auto* s = reinterpret_cast<BoardState*>(b.data());
                                       if (s->magic != kStateMagic || s->version != kStateVersion ||
                                           s->size != sizeof(BoardState))
                                           Reset(*s);
                                   });
        state = reinterpret_cast<BoardState*>(bytes.data());
    }
    return *state;
}

BoardState& State() {
    static BoardState& state = StateAt(Root());
    return state;
}

std::string FpgaEngineName() {
    const BoardState& s = State();
    return std::string(s.fpgaEngine, strnlen(s.fpgaEngine, sizeof s.fpgaEngine));
}

void SetFpgaEngineName(const std::string& name) {
    BoardState& s = State();
    memset(s.fpgaEngine, 0, sizeof s.fpgaEngine);
    memcpy(s.fpgaEngine, name.data(), std::min(name.size(), sizeof s.fpgaEngine - 1));
    s.fpgaGeneration.fetch_add(1);
}

uint8_t FpgaCtlByte(uint32_t off) {
    return State().fpgaCtl[off & 0xFF];
}

Supply SupplyState(int channel) {
    if (channel < 0 || channel >= 4) return {};
    const SupplySlot& slot = State().supply[channel];
    return Supply{slot.on != 0, slot.code, slot.volts};
}

void SetSupplyState(int channel, const Supply& state) {
    if (channel < 0 || channel >= 4) return;
    SupplySlot& slot = State().supply[channel];
    slot.on = state.on;
    slot.code = state.code;
    slot.volts = state.volts;
}

bool ChannelPowered(int channel) {
    static const double vmin = [] {
        std::string v = BoardParam("target.vmin");
        return v.empty() ? 1.6 : std::stod(v);
    }();
    const Supply supply = SupplyState(channel);
    return supply.on && supply.volts >= vmin;
}

bool TargetPowered() {
    return ChannelPowered(1);
}

}  // namespace sim
