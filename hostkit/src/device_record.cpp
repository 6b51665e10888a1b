#include "device_record.h"

#include <cstring>

namespace hk {

std::string DeviceRecord::Text(size_t offset, size_t width) const {
    if (!bytes_) return {};
    const char* text = reinterpret_cast<const char*>(bytes_ + offset);
    return std::string(text, strnlen(text, width));
}

uint16_t DeviceRecord::Get16(size_t offset) const {
    if (!bytes_) return 0;
    return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
}

uint32_t DeviceRecord::Get32(size_t offset) const {
    if (!bytes_) return 0xFFFFFFFF;
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | bytes_[offset + i];
    return value;
}

void DeviceRecord::Set32(size_t offset, uint32_t value) {
    if (!bytes_) return;
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace hk
