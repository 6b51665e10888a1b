// The caller's DeviceRecord: the fields HostKit reads and writes, by byte offset. A null record
// reads as empty and ignores writes.
#pragma once

#include <cstdint>
#include <string>

namespace hk {

class DeviceRecord {
  public:
    explicit DeviceRecord(void* record) : bytes_(static_cast<uint8_t*>(record)) {}

    std::string DevName() const { return Text(0, 60); }
    std::string MakerText() const { return Text(60, 32); }
    uint16_t PinCount() const { return Get16(96); }
    uint16_t FusesPerLine() const { return Get16(100); }
    bool PofExpand() const { return bytes_ && bytes_[108] != 0; }

    uint32_t LowAddress() const { return Get32(92); }
    void SetLowAddress(uint32_t value) { Set32(92, value); }
    void LowerAddress(uint32_t address) {
        if (address < LowAddress()) SetLowAddress(address);
    }
    void SetLoadSum(uint32_t value) { Set32(104, value); }

  private:
    std::string Text(size_t offset, size_t width) const;
    uint16_t Get16(size_t offset) const;
    uint32_t Get32(size_t offset) const;
    void Set32(size_t offset, uint32_t value);

    uint8_t* bytes_;
};

}  // namespace hk
