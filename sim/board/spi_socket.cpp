#include "spi_socket.h"

#include <stdexcept>

namespace sim {

SpiSocket::SpiSocket() {
    AttachGpio(this);
}

SpiSocket::~SpiSocket() {
    DetachGpio(this);
}

void SpiSocket::Attach(const SpiWiring& wiring, SpiChipHooks hooks) {
    chips_.push_back({wiring, std::move(hooks)});
    Follow(chips_.back());
}

void SpiSocket::Follow(Chip& chip) {
    const bool on = ChannelPowered(chip.wiring.supply);
    if (on != chip.powered) {
        chip.powered = on;
        chip.selected = false;
        chip.hooks.power(on);
    }
    const bool active =
        chip.powered &&
        BoardOutput(chip.wiring.select.port, chip.wiring.select.bit) == chip.wiring.selectLevel;
    if (active != chip.selected) {
        chip.selected = active;
        chip.hooks.frame(active);
    }
}

void SpiSocket::OnPortChange(Port) {
    for (Chip& chip : chips_) Follow(chip);
}

bool SpiSocket::SpiSelected() {
    bool any = false;
    for (Chip& chip : chips_) {
        Follow(chip);
        any = any || chip.selected;
    }
    return any;
}

uint8_t SpiSocket::SpiExchange(uint8_t mosi) {
    uint8_t miso = 0xFF;
    for (Chip& chip : chips_) {
        if (chip.selected) miso &= chip.hooks.byte(mosi);
    }
    return miso;
}

GpioLine SelectLineFromBoard(const std::string& key, const std::string& fallback) {
    const std::string name = BoardParam(key, fallback);
    const auto line = GpioLineNamed(name);
    if (!line) throw std::runtime_error("bad " + key + " line " + name);
    return *line;
}

}  // namespace sim
