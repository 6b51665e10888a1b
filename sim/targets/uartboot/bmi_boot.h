// The serial side of the Cortex-M0 whose boot ROM starts as its boot-mode index selects
// (sim/targets/swd/bmi_flash.h): when the index's low four bits are 0 (serial boot) or 0xF (an
// erased index), the ROM listens at 9600 Bd 8N1 from power-up. It answers 0x00 0x6C with 0x5D,
// a 4-byte little-endian image length (at most its SRAM less 1 KiB of stack) with 0x01, and
// exactly that many image bytes with 0x01; 1 ms later it starts the image at the start of SRAM
// with the stack at its top. The image then runs as Thumb code on the Unicorn CPU emulator
// (the SWD model's run model), its loads and stores reaching the chip's peripherals: what it
// sends through the UART goes out at the rate its divider gives. Any other byte the ROM is not
// waiting for is ignored; a power-off ends everything.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "targets/swd/bmi_flash.h"
#include "targets/swd/core_runner.h"
#include "targets/swd/cortexm_chip.h"
#include "uart1.h"
#include "uart_replies.h"

namespace uartboot {

// Counts a test can look at (kept in a shared file on the simulated board).
struct BmiStats {
    uint32_t romStarts;      // power-ups with the ROM listening on the UART
    uint32_t downloads;      // images taken
    uint32_t loaderRuns;     // images started
    uint32_t framingErrors;  // bytes at a rate the receiver was not at
    uint32_t contentions;    // SWCLK edges with both sides driving SWDIO
    uint32_t loaderFaults;   // images that faulted or hit a breakpoint
    uint32_t lastLength;     // the length header of the last image taken
};

struct BmiFaults {
    bool silent = false;     // the ROM never answers
    bool romAnswer = false;  // 0x5C in place of 0x5D
    bool lengthAck = false;  // the length answered 0x00
    bool imageAck = false;   // the image answered 0x00
    bool readyByte = false;  // the loader's first byte goes out as 0x5B
};

class BmiBoot : public sim::swd::SerialLine {
  public:
    BmiBoot(sim::swd::CortexMChip& chip, BmiStats& stats, const BmiFaults& faults);

    void PowerUp(uint64_t nowNs);
    void PowerOff(uint64_t nowNs);
    void Receive(const sim::UartByte& byte, const sim::UartFormat& format);
    bool Next(uint64_t nowNs, sim::UartByte& out);

    bool Received(uint64_t nowNs) override;
    uint8_t Take(uint64_t nowNs) override;
    bool TxFree(uint64_t nowNs) override;
    uint64_t TxFreeAt() override;
    void Transmit(uint8_t b, uint64_t nowNs, double baud) override;

  private:
    enum class Phase { kOff, kCommand, kLength, kImage, kLoader, kStopped };
    void RomByte(uint8_t b, uint64_t at);
    // Runs the loader's code until its clock passes untilNs or it idles for a byte.
    void RunLoader(uint64_t untilNs);
    double RomBaud() const;

    sim::swd::CortexMChip& chip_;
    sim::swd::BmiFlashController& flash_;
    BmiStats& stats_;
    BmiFaults faults_;
    std::vector<uint8_t> sram_;
    std::unique_ptr<sim::swd::ThumbRunner> runner_;
    std::array<uint32_t, 32> regs_{};
    Phase phase_ = Phase::kOff;
    std::vector<uint8_t> in_;
    uint32_t length_ = 0;
    uint64_t cpuNs_ = 0;
    bool idle_ = false;      // the loader waits for a byte
    bool firstTx_ = true;    // the loader's first byte not yet sent
    bool codeKept_ = false;  // the runner's translation of the image is still valid
    double txBaud_ = 9600;   // the rate of the byte last sent
    std::deque<sim::UartByte> rx_;
    sim::UartReplies tx_;
};

}  // namespace uartboot
