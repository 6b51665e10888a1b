// Intel HEX loader: data (00), end (01), extended segment (02) and linear (04) address records.
#include "hex_digits.h"
#include "hostkit/hostkit.h"
#include "loaders.h"
#include "text_load.h"

namespace hk {
namespace {

class IntelHexRecords : public AddressedRecords {
  public:
    using AddressedRecords::AddressedRecords;
    bool Line(const char* line, size_t length);

  private:
    uint32_t linear_ = 0;
    uint32_t segment_ = 0;
};

bool IntelHexRecords::Line(const char* line, size_t length) {
    size_t text = TextLength(line, length);
    uint8_t head[4];
    if (line[0] != ':' || text < 9 || !HexByte(line + 1, head[0]) || !HexByte(line + 3, head[1]) ||
        !HexByte(line + 5, head[2]) || !HexByte(line + 7, head[3])) {
        result_ = HK_LOAD_BAD_RECORD;
        return true;
    }
    size_t count = head[0];
    uint8_t type = head[3];
    if (type == 0x01) return false;
    if (type == 0x03 || type == 0x05) return true;
    if (type > 0x05 || text < 11 + 2 * count || ((type == 0x02 || type == 0x04) && count != 2)) {
        result_ = HK_LOAD_BAD_RECORD;
        return true;
    }
    uint8_t sum = head[0] + head[1] + head[2] + head[3];
    bool digits = true;
    for (size_t i = 0; i <= count && digits; ++i) {
        digits = HexByte(line + 9 + 2 * i, bytes_[i]);
        sum += bytes_[i];
    }
    if (!digits) {
        result_ = HK_LOAD_BAD_RECORD;
        return true;
    }
    if (sum != 0) result_ = HK_LOAD_CHECKSUM;

    uint32_t value = count == 2 ? static_cast<uint32_t>(bytes_[0] << 8 | bytes_[1]) : 0;
    if (type == 0x02) {
        segment_ = value;
    } else if (type == 0x04) {
        linear_ = value;
    } else {
        uint32_t address = (linear_ << 16) + (segment_ << 4) + (head[1] << 8 | head[2]);
        record_.LowerAddress(address);
        out_.Put(address, std::span<const uint8_t>(bytes_, count));
    }
    return true;
}

}  // namespace

int LoadIntelHexFile(const sys::Path& source, const sys::Path& destination, int64_t source_start,
                     int64_t destination_offset, DeviceRecord& record, void* window) {
    return LoadText<IntelHexRecords>(source, destination, source_start, destination_offset, record,
                                     window);
}

}  // namespace hk
