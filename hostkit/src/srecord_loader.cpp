// Motorola S-record loader: S1, S2 and S3 data records; other S lines are skipped.
#include "hex_digits.h"
#include "hostkit/hostkit.h"
#include "loaders.h"
#include "text_load.h"

namespace hk {
namespace {

class SRecords : public AddressedRecords {
  public:
    using AddressedRecords::AddressedRecords;
    bool Line(const char* line, size_t length);
};

bool SRecords::Line(const char* line, size_t length) {
    if (line[0] == '\n') return true;
    if (line[0] != 'S') {
        result_ = HK_LOAD_BAD_RECORD;
        return false;
    }
    if (line[1] < '1' || line[1] > '3') return true;
    size_t address_length = static_cast<size_t>(line[1] - '0') + 1;
    size_t text = TextLength(line, length);

    uint8_t count = 0;
    if (text < 4 || !HexByte(line + 2, count)) {
        result_ = HK_LOAD_BAD_RECORD;
        return false;
    }
    if (count == 0) return true;
    // The count covers the address, the data and the checksum, and must fit the line.
    if (count < address_length + 1 || text < 4 + 2 * static_cast<size_t>(count)) {
        result_ = HK_LOAD_BAD_RECORD;
        return false;
    }
    uint8_t sum = count;
    bool digits = true;
    for (size_t i = 0; i < count && digits; ++i) {
        digits = HexByte(line + 4 + 2 * i, bytes_[i]);
        sum += bytes_[i];
    }
    if (!digits) {
        result_ = HK_LOAD_BAD_RECORD;
        return false;
    }
    if (sum != 0xFF) result_ = HK_LOAD_CHECKSUM;

    uint32_t address = 0;
    for (size_t i = 0; i < address_length; ++i) address = address << 8 | bytes_[i];
    record_.LowerAddress(address);
    size_t data = count - address_length - 1;
    out_.Put(address, std::span<const uint8_t>(bytes_ + address_length, data));
    return true;
}

}  // namespace

int LoadSRecordFile(const sys::Path& source, const sys::Path& destination, int64_t source_start,
                    int64_t destination_offset, DeviceRecord& record, void* window) {
    return LoadText<SRecords>(source, destination, source_start, destination_offset, record,
                              window);
}

}  // namespace hk
