// The link between the SPI controller behind "/dev/spi" and the chips on the target's SPI lines.
// A target model that speaks SPI implements SpiPeer; the controller finds it on the socket's
// target with dynamic_cast and clocks bytes to it while its chip select is low.
#pragma once

#include <cstdint>

namespace sim {

class SpiPeer {
  public:
    virtual ~SpiPeer() = default;
    // True while the chip select of some chip of this peer is low (driven by the program).
    virtual bool SpiSelected() = 0;
    // One full-duplex byte: the byte sent by the board in, the chip's byte out.
    virtual uint8_t SpiExchange(uint8_t mosi) = 0;
};

}  // namespace sim
