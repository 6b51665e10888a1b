// The boot-loader microcontroller in the board's socket: "target = uartboot", with
// "target.device" (8 hex digits), "target.user" and "target.data" ("start,block size,count" in
// hex), "target.idcode" (32 hex digits, as sent in the ID-code frame; unset: none asked for),
// "target.protect = 1" (the chip answers the state transition with 0x56) and "target.fault"
// (comma-separated: "silent", "readsize", "sum", "selectmute", "readrefuse"). Its flash areas
// and counters live in "$ROOT/.board/" ("uartboot.user", "uartboot.data", "uartboot.stats").
// It starts its boot loader when its reset line (GPG6, target pin 4) rises while powered, with
// GPH6 (pin 2) low and GPG2 (pin 7) high.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "boot_loader.h"
#include "sim.h"
#include "uart1.h"

namespace {

uint32_t Hex(const std::string& s) {
    return static_cast<uint32_t>(std::stoul(s, nullptr, 16));
}

uartboot::Area ParseArea(const std::string& text, uartboot::Area fallback) {
    if (text.empty()) return fallback;
    const size_t c1 = text.find(','), c2 = text.find(',', c1 + 1);
    if (c1 == std::string::npos || c2 == std::string::npos) {
        throw std::runtime_error("uartboot: bad area " + text);
    }
    return {.start = Hex(text.substr(0, c1)),
            .blockSize = Hex(text.substr(c1 + 1, c2 - c1 - 1)),
            .blockCount = Hex(text.substr(c2 + 1))};
}

uartboot::Config ConfigFromBoard() {
    uartboot::Config c;
    const std::string device = sim::BoardParam("target.device");
    if (!device.empty()) {
        const uint32_t code = Hex(device);
        for (int i = 0; i < 4; ++i) c.deviceCode[i] = static_cast<uint8_t>(code >> (24 - 8 * i));
    }
    c.user = ParseArea(sim::BoardParam("target.user"), c.user);
    c.data = ParseArea(sim::BoardParam("target.data"), c.data);
    const std::string id = sim::BoardParam("target.idcode");
    if (!id.empty()) {
        if (id.size() != 32) throw std::runtime_error("uartboot: target.idcode needs 32 digits");
        std::array<uint8_t, 16> code{};
        for (size_t i = 0; i < 16; ++i) code[i] = static_cast<uint8_t>(Hex(id.substr(2 * i, 2)));
        c.idCode = code;
    }
    c.protectedChip = sim::BoardParamInt("target.protect", 0) != 0;
    const auto faults =
        sim::TargetFaults({"silent", "readsize", "sum", "selectmute", "readrefuse"});
    c.silent = faults.contains("silent");
    c.readSizeOff = faults.contains("readsize");
    c.sumOff = faults.contains("sum");
    c.selectMute = faults.contains("selectmute");
    c.readRefused = faults.contains("readrefuse");
    return c;
}

class UartBootSocket : public sim::Target, public sim::UartPeer, public sim::GpioDevice {
  public:
    explicit UartBootSocket(const uartboot::Config& c)
        : loader_(c, sim::MapShared("uartboot.user", c.user.Size(), 0xFF),
                  sim::MapShared("uartboot.data", c.data.Size(), 0xFF),
                  *reinterpret_cast<uartboot::Stats*>(
                      sim::MapShared("uartboot.stats", sizeof(uartboot::Stats), 0).data())) {
        sim::AttachGpio(this);
        resetHigh_ = ResetLevel();
        running_ = resetHigh_ && sim::TargetPowered() && BootModeStraps();
    }
    ~UartBootSocket() override { sim::DetachGpio(this); }

    void OnPortChange(sim::Port port) override { Check(); }
    void UartFromBoard(const sim::UartByte& byte, const sim::UartFormat& format) override {
        Check();
        if (running_) loader_.Receive(byte, format);
    }
    bool UartToBoard(uint64_t nowNs, sim::UartByte& byte) override {
        Check();
        return running_ && loader_.Next(nowNs, byte);
    }

  private:
    static bool ResetLevel() { return sim::BoardOutput(sim::PG, 6) == 1; }
    static bool BootModeStraps() {
        return sim::BoardOutput(sim::PH, 6) == 0 && sim::BoardOutput(sim::PG, 2) == 1;
    }
    void Check() {
        const bool powered = sim::TargetPowered();
        const bool high = ResetLevel();
        if (!powered || !high) {
            running_ = false;
        } else if (!resetHigh_ && BootModeStraps()) {
            loader_.Reset();
            running_ = true;
        }
        resetHigh_ = high && powered;
    }

    uartboot::BootLoader loader_;
    bool resetHigh_ = false;
    bool running_ = false;
};

SIM_REGISTER(sim::RegisterTarget("uartboot", [] {
    return std::make_unique<UartBootSocket>(ConfigFromBoard());
}));

}  // namespace
