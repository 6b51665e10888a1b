// A chip's non-volatile memory as one byte image, kept in a file of the sandbox between
// operations (and shared with the remote_bitbang bridge). The 16-bit microcontroller keeps its
// two security pages and its flash as bytes; a flash FPGA keeps one byte (0 or 1) per fuse of
// its rows, feature row and bits, user code, control row and extra block, and its done and
// security bits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "presets.h"

namespace sim::jtag {

constexpr uint32_t kStoreMagic = 0x4754414A;  // "JATG"
constexpr size_t kStoreHeaderBytes = 64;
constexpr size_t kSecurityPageBytes = 128;
constexpr int kFeatureRowBits = 64, kFeatureBits = 16, kUserCodeBits = 32, kControlRowBits = 32;

struct StoreHeader {
    uint32_t magic;
    uint32_t bytes;  // the whole image, so that another preset's file is formatted anew
    uint8_t personality;
    uint8_t done;      // FPGA: the program-done bit
    uint8_t security;  // FPGA: the security bit
};
static_assert(sizeof(StoreHeader) <= kStoreHeaderBytes);

// Offsets of the parts of an image for a preset.
struct StoreLayout {
    size_t securityPages = 0, flash = 0;  // kMcu16
    size_t rows = 0, featureRow = 0, featureBits = 0, userCode = 0, controlRow = 0, extra = 0;
    size_t bytes = 0;
};

constexpr StoreLayout LayoutOf(const JtagPreset& p) {
    StoreLayout l;
    size_t at = kStoreHeaderBytes;
    if (p.personality == Personality::kMcu16) {
        l.securityPages = at;
        at += 2 * kSecurityPageBytes;
        l.flash = at;
        l.bytes = at + p.flashBytes;
        return l;
    }
    l.rows = at;
    at += static_cast<size_t>(p.rows) * static_cast<size_t>(p.rowBits);
    l.featureRow = at;
    at += kFeatureRowBits;
    l.featureBits = at;
    at += kFeatureBits;
    l.userCode = at;
    at += kUserCodeBits;
    l.controlRow = at;
    at += kControlRowBits;
    l.extra = at;
    l.bytes = at + static_cast<size_t>(p.extraBits);
    return l;
}

constexpr size_t StoreBytes(const JtagPreset& p) {
    return LayoutOf(p).bytes;
}

// A view on a store image of StoreBytes(preset) bytes.
class JtagStore {
  public:
    JtagStore(const JtagPreset& preset, std::span<uint8_t> image)
        : preset_(preset), layout_(LayoutOf(preset)), image_(image) {
        const StoreHeader& h = Header();
        if (h.magic != kStoreMagic || h.bytes != layout_.bytes ||
            h.personality != static_cast<uint8_t>(preset.personality))
            Format();
    }
    // A factory-fresh chip: flash and fuse rows erased to 0, the extra block to 1, no
    // protection, not done.
    void Format() {
        std::memset(image_.data(), 0, image_.size());
        StoreHeader& h = Header();
        h.magic = kStoreMagic;
        h.bytes = static_cast<uint32_t>(layout_.bytes);
        h.personality = static_cast<uint8_t>(preset_.personality);
        const std::span<uint8_t> extra = Extra();
        std::fill(extra.begin(), extra.end(), 1);
    }

    StoreHeader& Header() const { return *reinterpret_cast<StoreHeader*>(image_.data()); }
    std::span<uint8_t> Flash() const { return Part(layout_.flash, preset_.flashBytes); }
    std::span<uint8_t> SecurityPage(int n) const {
        return Part(layout_.securityPages + n * kSecurityPageBytes, kSecurityPageBytes);
    }
    std::span<uint8_t> Rows() const {
        return Part(layout_.rows, static_cast<size_t>(preset_.rows) * preset_.rowBits);
    }
    std::span<uint8_t> Row(int r) const {
        return Rows().subspan(static_cast<size_t>(r) * preset_.rowBits, preset_.rowBits);
    }
    std::span<uint8_t> FeatureRow() const { return Part(layout_.featureRow, kFeatureRowBits); }
    std::span<uint8_t> FeatureBits() const { return Part(layout_.featureBits, kFeatureBits); }
    std::span<uint8_t> UserCode() const { return Part(layout_.userCode, kUserCodeBits); }
    std::span<uint8_t> ControlRow() const { return Part(layout_.controlRow, kControlRowBits); }
    std::span<uint8_t> Extra() const { return Part(layout_.extra, preset_.extraBits); }

  private:
    std::span<uint8_t> Part(size_t at, size_t n) const {
        return n ? image_.subspan(at, n) : std::span<uint8_t>{};
    }

    const JtagPreset preset_;
    const StoreLayout layout_;
    std::span<uint8_t> image_;
};

}  // namespace sim::jtag
