#include "chip.h"

#include <algorithm>

namespace i2ceeprom {

Chip::Chip(const Preset& preset, std::span<uint8_t> memory, Counters& counters, Clock clock,
           Options options)
    : preset_(preset),
      memory_(memory),
      counters_(counters),
      clock_(std::move(clock)),
      options_(options),
      latch_(preset.pageBytes, 0xFF),
      loaded_(preset.pageBytes, 0) {}

void Chip::PowerUp() {
    ++counters_.powerUps;
    powered_ = true;
    phase_ = Phase::kIdle;
    pullLow_ = byteIn_ = acking_ = dataIn_ = false;
    busyUntil_ = 0;
    pointer_ = 0;
}

void Chip::PowerDown() {
    powered_ = false;
    pullLow_ = false;
    phase_ = Phase::kIdle;
}

bool Chip::Busy() const {
    return clock_() < busyUntil_;
}

void Chip::Lines(int scl, int sda) {
    const bool sclChanged = scl != scl_, sdaChanged = sda != sda_;
    if (!sclChanged && !sdaChanged) return;
    counters_.lastEdgeNs = clock_();
    const int sclBefore = scl_;
    scl_ = scl;
    sda_ = sda;
    if (!powered_) return;
    // A change of SDA while SCL stays high is a condition; when both change at once, SDA is
    // taken to move first.
    if (sdaChanged && sclBefore == 1) sda ? Stop() : Start();
    if (sclChanged && scl) {
        ++counters_.clocks;
        if (Busy()) ++counters_.busyClocks;
    }
    if (sclChanged) scl ? Rising(sda) : Falling();
}

void Chip::Start() {
    ++counters_.starts;
    dataIn_ = false;  // a write that no STOP closed is dropped
    phase_ = Phase::kDevice;
    bits_ = 0;
    shift_ = 0;
    byteIn_ = acking_ = false;
    pullLow_ = false;
}

void Chip::Stop() {
    ++counters_.stops;
    if (phase_ == Phase::kWrite && dataIn_) {
        for (uint32_t i = 0; i < preset_.pageBytes; ++i) {
            if (!loaded_[i]) continue;
            memory_[Mask(pageBase_ + i)] = latch_[i];
            ++counters_.bytesWritten;
        }
        busyUntil_ = clock_() + options_.writeCycleNs;
        ++counters_.writeCycles;
    }
    dataIn_ = false;
    phase_ = Phase::kIdle;
    pullLow_ = byteIn_ = acking_ = false;
}

void Chip::Rising(int sda) {
    if (phase_ == Phase::kIdle || phase_ == Phase::kIgnore || acking_) return;
    if (phase_ == Phase::kRead) {
        if (bits_ == 8) masterAck_ = sda == 0;
        return;
    }
    if (bits_ < 8) {
        shift_ = static_cast<uint8_t>(shift_ << 1 | sda);
        if (++bits_ == 8) byteIn_ = true;
    }
}

void Chip::Falling() {
    if (phase_ == Phase::kIdle || phase_ == Phase::kIgnore) return;
    if (byteIn_) {  // the eighth clock ended: acknowledge through the ninth, or let go
        byteIn_ = false;
        acking_ = Take(shift_);
        pullLow_ = acking_;
        if (!acking_) phase_ = Phase::kIgnore;
        return;
    }
    if (acking_) {  // the ninth clock ended
        acking_ = false;
        pullLow_ = false;
        bits_ = 0;
        shift_ = 0;
        if (phase_ == Phase::kRead) DriveReadBit();
        return;
    }
    if (phase_ != Phase::kRead) return;
    ++bits_;
    if (bits_ < 8) return DriveReadBit();
    if (bits_ == 8) {
        pullLow_ = false;  // the master's acknowledge
        return;
    }
    pointer_ = Mask(pointer_ + 1);
    ++counters_.bytesRead;
    if (!masterAck_) {
        phase_ = Phase::kIgnore;  // no acknowledge: the read is over
        return;
    }
    bits_ = 0;
    DriveReadBit();
}

void Chip::DriveReadBit() {
    pullLow_ = !(memory_[pointer_] >> (7 - bits_) & 1);
}

bool Chip::Take(uint8_t byte) {
    const uint32_t page = preset_.pageBytes;
    switch (phase_) {
        case Phase::kDevice: {
            const int blockBits = BlockBits(preset_);
            const uint8_t select = byte >> 1 & 7,
                          pinBits = static_cast<uint8_t>(7 << blockBits & 7);
            if (Busy()) {
                ++counters_.refused;
                ++counters_.busyPolls;
                return false;
            }
            if (byte >> 4 != 0xA || (select & pinBits) != (options_.pins & pinBits)) {
                ++counters_.refused;
                return false;
            }
            ++counters_.selected;
            block_ = select & ~pinBits;
            if (byte & 1) {
                phase_ = Phase::kRead;
                if (blockBits) pointer_ = Mask(uint32_t{block_} << 8 | (pointer_ & 0xFF));
                return true;
            }
            phase_ = preset_.addressBytes == 2 ? Phase::kAddressHigh : Phase::kAddressLow;
            return true;
        }
        case Phase::kAddressHigh:
            pointer_ = uint32_t{byte} << 8;
            phase_ = Phase::kAddressLow;
            return true;
        case Phase::kAddressLow:
            pointer_ = Mask(preset_.addressBytes == 2 ? (pointer_ & 0xFF00) | byte
                                                      : uint32_t{block_} << 8 | byte);
            pageBase_ = pointer_ & ~(page - 1);
            pageOffset_ = pointer_ & (page - 1);
            std::fill(loaded_.begin(), loaded_.end(), 0);
            phase_ = Phase::kWrite;
            return true;
        case Phase::kWrite:
            // The page's counter wraps inside the page.
            latch_[pageOffset_] = byte;
            loaded_[pageOffset_] = 1;
            pageOffset_ = (pageOffset_ + 1) % page;
            pointer_ = pageBase_ + pageOffset_;
            dataIn_ = true;
            return true;
        default:
            return false;
    }
}

}  // namespace i2ceeprom
