// The sector-flash controller's part of the chip's persisted store, one byte image kept in a
// file of the sandbox between operations: option bytes, OTP area and lock bytes in a 4 KiB
// header, then the main flash.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace sim::swd {

constexpr uint32_t kOtpBytes = 512;
constexpr uint32_t kOtpLockBytes = 16;
constexpr uint32_t kOtpBlockBytes = 32;
constexpr uint32_t kSectorFlashHeaderBytes = 4096;
constexpr uint8_t kRdpLevel0 = 0xAA;
constexpr uint8_t kRdpLevel2 = 0xCC;

struct OptionBytes {
    uint8_t user = 0xEC;  // option byte bits 7..2 (bits 1..0 read 0)
    uint8_t rdp = kRdpLevel0;
    uint8_t extra = 0;  // OPTCR bits 31..28
    uint16_t nwrp1 = 0x0FFF;
    uint16_t nwrp2 = 0x0FFF;
};

inline int RdpLevel(uint8_t rdp) {
    return rdp == kRdpLevel0 ? 0 : rdp == kRdpLevel2 ? 2 : 1;
}

#pragma pack(push, 1)
struct SectorFlashHeader {
    uint32_t magic;
    uint32_t flashBytes;
    uint8_t user, rdp, extra, reserved;
    uint16_t nwrp1, nwrp2;
    uint8_t otp[kOtpBytes];
    uint8_t otpLock[kOtpLockBytes];
};
#pragma pack(pop)
static_assert(sizeof(SectorFlashHeader) <= kSectorFlashHeaderBytes);

constexpr uint32_t kSectorFlashMagic = 0x43445753;  // "SWDC"

constexpr size_t SectorFlashStoreBytes(uint32_t flashBytes) {
    return kSectorFlashHeaderBytes + flashBytes;
}

// A view on a store image; the image must be SectorFlashStoreBytes(flash) long. An image that
// another controller or another flash size left is formatted.
class SectorFlashStore {
  public:
    SectorFlashStore(std::span<uint8_t> image, uint32_t flashBytes)
        : image_(image), flash_(flashBytes) {
        if (Header().magic != kSectorFlashMagic || Header().flashBytes != flashBytes) Format();
    }
    // A factory-fresh chip: everything erased, level 0, nothing protected.
    void Format() {
        std::memset(image_.data(), 0xFF, image_.size());
        SectorFlashHeader& h = Header();
        h.magic = kSectorFlashMagic;
        h.flashBytes = flash_;
        SetOptions(OptionBytes{});
    }
    SectorFlashHeader& Header() const {
        return *reinterpret_cast<SectorFlashHeader*>(image_.data());
    }
    std::span<uint8_t> Flash() const { return image_.subspan(kSectorFlashHeaderBytes, flash_); }
    std::span<uint8_t> Otp() { return {Header().otp, kOtpBytes}; }
    std::span<uint8_t> OtpLock() { return {Header().otpLock, kOtpLockBytes}; }
    OptionBytes Options() const {
        const SectorFlashHeader& h = Header();
        return {h.user, h.rdp, h.extra, h.nwrp1, h.nwrp2};
    }
    void SetOptions(const OptionBytes& o) {
        SectorFlashHeader& h = Header();
        h.user = o.user & 0xFC;
        h.rdp = o.rdp;
        h.extra = o.extra & 0x0F;
        h.nwrp1 = o.nwrp1 & 0x0FFF;
        h.nwrp2 = o.nwrp2 & 0x0FFF;
    }

  private:
    std::span<uint8_t> image_;
    uint32_t flash_;
};

}  // namespace sim::swd
