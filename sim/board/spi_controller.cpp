// The SPI controller behind "/dev/spi": control code 1 sets the mode, 2 the clock divider
// (25 MHz / (divider + 1)), 3 sends one byte, 4 exchanges one byte and returns the byte
// clocked in; a read or write moves at most 256 bytes. Bytes reach the chip only while the
// SPI lines (GPG5 MISO, GPG6 MOSI, GPG7 CLK) are in their SPI function. Each byte costs its
// bit time at the set clock, each call the driver's own overhead. The lines can be traced
// as "SPICLK", "SPIMOSI" and "SPIMISO".
#include "spi_controller.h"

#include <algorithm>

#include "sim.h"

namespace sim {
namespace {

constexpr unsigned long kCodeMode = 1, kCodeDivider = 2, kCodeSend = 3, kCodeExchange = 4;
constexpr size_t kMaxBlock = 256;
constexpr uint64_t kCallNs = 2000;  // one system call into the driver
constexpr uint64_t kBaseHz = 25'000'000;
constexpr int kSpiFunction = 3;

class SpiController final : public NodeModel {
  public:
    SpiController() {
        if (Target* t = SocketTarget()) peer_ = dynamic_cast<SpiPeer*>(t);
        traced_ = TraceWanted("SPICLK") || TraceWanted("SPIMOSI") || TraceWanted("SPIMISO");
        SetDivider(0);
    }

    int Ioctl(unsigned long code, unsigned long arg) override {
        AdvanceNs(kCallNs);
        switch (code) {
            case kCodeMode:  // taken; the bytes move in mode 0 whatever it is
                return 0;
            case kCodeDivider:
                SetDivider(arg);
                return 0;
            case kCodeSend:
                Exchange(static_cast<uint8_t>(arg), Live());
                return 0;
            case kCodeExchange:
                return Exchange(static_cast<uint8_t>(arg), Live());
            default:
                return -1;
        }
    }
    ssize_t Write(const void* buf, size_t count) override {
        AdvanceNs(kCallNs);
        const size_t n = std::min(count, kMaxBlock);
        const auto* bytes = static_cast<const uint8_t*>(buf);
        const bool live = Live();  // no line changes inside one call
        for (size_t i = 0; i < n; ++i) Exchange(bytes[i], live);
        return static_cast<ssize_t>(n);
    }
    ssize_t Read(void* buf, size_t count) override {
        AdvanceNs(kCallNs);
        const size_t n = std::min(count, kMaxBlock);
        auto* bytes = static_cast<uint8_t*>(buf);
        const bool live = Live();
        for (size_t i = 0; i < n; ++i) bytes[i] = Exchange(0xFF, live);
        return static_cast<ssize_t>(n);
    }

  private:
    void SetDivider(unsigned long divider) {
        const uint64_t hz = kBaseHz / (divider + 1);
        halfBitNs_ = std::max<uint64_t>(1, 500'000'000ull / hz);
    }
    static bool LinesInSpiFunction() {
        return PinFunction(PG, 5) == kSpiFunction && PinFunction(PG, 6) == kSpiFunction &&
               PinFunction(PG, 7) == kSpiFunction;
    }
    // The lines reach a chip, and a chip is selected.
    bool Live() {
        connected_ = peer_ && LinesInSpiFunction();
        return connected_ && peer_->SpiSelected();
    }
    uint8_t Exchange(uint8_t mosi, bool live) {
        const uint8_t miso = live ? peer_->SpiExchange(mosi) : 0xFF;
        if (!traced_ || !connected_) {
            AdvanceNs(16 * halfBitNs_);
            return miso;
        }
        // Mode 0: data changes while the clock is low and is sampled on the rising edge.
        for (int bit = 7; bit >= 0; --bit) {
            TraceLevel("SPIMOSI", mosi >> bit & 1);
            TraceLevel("SPIMISO", miso >> bit & 1);
            AdvanceNs(halfBitNs_);
            TraceLevel("SPICLK", 1);
            AdvanceNs(halfBitNs_);
            TraceLevel("SPICLK", 0);
        }
        return miso;
    }

    SpiPeer* peer_ = nullptr;
    bool traced_ = false;
    bool connected_ = false;
    uint64_t halfBitNs_ = 1;
};

SIM_REGISTER(RegisterNode("/dev/spi", [] { return std::make_unique<SpiController>(); }));

}  // namespace
}  // namespace sim
