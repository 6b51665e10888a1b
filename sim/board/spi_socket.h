// The socket's side of chips on the board's SPI lines, for target models that the SPI
// controller of "/dev/spi" clocks bytes to. Each chip is wired to a select line, with the level
// that selects it (a chip select low, a reset held high), and to the supply channel it runs
// from. The socket follows both at every port change and before each byte, and hands the chip
// its power-up and power-down, the start and end of each selection (a frame) and the bytes
// clocked in between. A model's socket derives from SpiSocket and attaches its chip, or two
// chips on two select lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim.h"
#include "spi_controller.h"

namespace sim {

struct SpiWiring {
    GpioLine select{PH, 6};
    int selectLevel = 0;  // the level of the select line that selects the chip
    int supply = 1;       // the supply channel the chip runs from
};

struct SpiChipHooks {
    std::function<void(bool on)> power;  // power-up (true) and power-down (false)
    // A selection starts (true) or ends (false). A power-down ends it without a call: the chip
    // loses the frame.
    std::function<void(bool selected)> frame;
    std::function<uint8_t(uint8_t mosi)> byte;  // a byte clocked while selected: the chip's answer
};

class SpiSocket : public Target, public SpiPeer, public GpioDevice {
  public:
    SpiSocket();
    ~SpiSocket() override;
    SpiSocket(const SpiSocket&) = delete;
    SpiSocket& operator=(const SpiSocket&) = delete;

    void OnPortChange(Port port) override;
    bool SpiSelected() override;
    // Every selected chip gets the byte; with two selected their answers meet as a wired AND.
    uint8_t SpiExchange(uint8_t mosi) override;

  protected:
    // The chip follows its supply and select line from now on (a first look at once).
    void Attach(const SpiWiring& wiring, SpiChipHooks hooks);

  private:
    struct Chip {
        SpiWiring wiring;
        SpiChipHooks hooks;
        bool powered = false;
        bool selected = false;
    };
    static void Follow(Chip& chip);

    std::vector<Chip> chips_;
};

// The select line the board description names under key ("target.cs"), else fallback;
// std::runtime_error for a name that is no GPIO line.
GpioLine SelectLineFromBoard(const std::string& key, const std::string& fallback);

}  // namespace sim
