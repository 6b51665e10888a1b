// The persisted store of a flash controller as regions (flash, EEPROM, option bytes, an
// information page) after a 64-byte header holding the controller's magic and the regions'
// sizes. An image with another magic or other sizes (another controller's, another preset's)
// is formatted: each region to its erased value, and the controller then writes its factory
// values.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace sim::swd {

struct StoreRegion {
    uint32_t bytes;
    uint8_t erased;
};

class RegionStore {
  public:
    static constexpr size_t kHeaderBytes = 64;
    static constexpr size_t kMaxRegions = 8;

    static constexpr size_t Bytes(std::span<const StoreRegion> regions) {
        size_t n = kHeaderBytes;
        for (const StoreRegion& r : regions) n += r.bytes;
        return n;
    }

    // image: Bytes(regions) long; regions: at most kMaxRegions, outliving the store.
    RegionStore(std::span<uint8_t> image, uint32_t magic, std::span<const StoreRegion> regions)
        : image_(image), magic_(magic), regions_(regions) {
        uint32_t header[kHeaderBytes / 4];
        std::memcpy(header, image_.data(), sizeof header);
        bool same = header[0] == magic_ && header[1] == regions_.size();
        for (size_t i = 0; same && i < regions_.size(); ++i)
            same = header[2 + i] == regions_[i].bytes;
        if (!same) Format();
    }

    // Every region erased; true once after a format, for the controller's factory values.
    void Format() {
        uint32_t header[kHeaderBytes / 4] = {magic_, static_cast<uint32_t>(regions_.size())};
        for (size_t i = 0; i < regions_.size(); ++i) {
            header[2 + i] = regions_[i].bytes;
            auto r = Region(i);
            std::memset(r.data(), regions_[i].erased, r.size());
        }
        std::memcpy(image_.data(), header, sizeof header);
        fresh_ = true;
    }
    bool TakeFresh() {
        const bool f = fresh_;
        fresh_ = false;
        return f;
    }

    std::span<uint8_t> Region(size_t index) const {
        size_t at = kHeaderBytes;
        for (size_t i = 0; i < index; ++i) at += regions_[i].bytes;
        return image_.subspan(at, regions_[index].bytes);
    }

  private:
    std::span<uint8_t> image_;
    uint32_t magic_;
    std::span<const StoreRegion> regions_;
    bool fresh_ = false;
};

}  // namespace sim::swd
