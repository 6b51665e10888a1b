#include "pof_loader.h"

#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "hostkit/hostkit.h"
#include "loaders.h"
#include "positioned_writer.h"

namespace hk {
namespace {

struct DeviceConstant {
    std::string_view name;
    uint32_t value;
};

constexpr std::array<DeviceConstant, 6> kDeviceConstants{{
    {"EPM5064", 4224},
    {"EPM5128", 71296},
    {"EPM5130(84-pin)", 115672},
    {"EPM5130(100-pin)", 38152},
    {"EPM5192", 1520512},
    {"EPS464", 120},
}};

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

uint32_t DeviceConstantOf(std::string_view name) {
    for (const auto& device : kDeviceConstants) {
        if (SameTextIgnoringCase(device.name, name)) return device.value;
    }
    return 0;
}

// The packet's name over its length, up to a terminating zero, against DevName.
bool NameMatches(const std::vector<uint8_t>& body, const std::string& name) {
    std::string_view packet(reinterpret_cast<const char*>(body.data()), body.size());
    packet = packet.substr(0, packet.find('\0'));
    std::string_view device(name);
    device = device.substr(0, std::min(device.size(), body.size()));
    return SameTextIgnoringCase(packet, device);
}

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

bool IsSkipped(uint16_t tag) {
    switch (tag) {
        case 1:
        case 3:
        case 4:
        case 5:
        case 6:
        case 9:
        case 10:
        case 12:
        case 14:
        case 16:
            return true;
        default:
            return false;
    }
}

uint32_t SumBits(const uint8_t* data, size_t m, uint32_t bits, bool partial) {
    uint32_t sum = 0;
    size_t whole = m;
    if ((uint64_t{bits} + 7) / 8 == m) {
        whole = bits / 8;
        if (partial && bits % 8) sum += data[whole] & ((1u << (bits % 8)) - 1);
    }
    for (size_t i = 0; i < whole; ++i) sum += data[i];
    return sum;
}

class PofDestination {
  public:
    PofDestination(sys::File& file, uint64_t size, bool expand)
        : writer_(file), size_(size), expand_(expand) {}

    // False when the data would not fit inside the buffer file.
    bool Write(const uint8_t* data, size_t length) {
        const uint64_t span = expand_ ? uint64_t{length} * 8 : length;
        if (position_ > size_ || span > size_ - position_) return false;
        if (!expand_) {
            writer_.Write(position_, {data, length});
        } else {
            uint8_t bits[8];
            for (size_t i = 0; i < length; ++i) {
                for (int b = 0; b < 8; ++b) bits[b] = (data[i] >> b) & 1;
                writer_.Write(position_ + 8 * i, {bits, 8});
            }
        }
        position_ += span;
        return true;
    }
    bool Skip(uint64_t count) {
        if (count > size_ - std::min(position_, size_)) return false;
        position_ += count;
        return true;
    }
    void Seek(uint64_t position) { position_ = position; }
    bool Finish() { return writer_.Flush(); }

  private:
    PositionedWriter writer_;
    uint64_t size_;
    bool expand_;
    uint64_t position_ = 0;
};

}  // namespace

PofLoadResult LoadPofFile(const sys::Path& source, const sys::Path& destination,
                          const DeviceRecord& record) {
    auto files = OpenForLoad(source, destination);
    if (!files) return {HK_LOAD_CANNOT_OPEN, 0};
    const sys::File& src = files->source;

    PofLoadResult result;
    uint8_t header[12] = {};
    if (src.ReadAt(0, header, sizeof header) != sizeof header || std::tolower(header[0]) != 'p' ||
        std::tolower(header[1]) != 'o' || std::tolower(header[2]) != 'f') {
        return {HK_LOAD_NOT_POF, 0};
    }
    const std::string name = record.DevName();
    PofDestination out(files->destination, files->destination_size, record.PofExpand());
    uint64_t at = sizeof header;
    std::vector<uint8_t> body;
    while (result.code == HK_LOAD_OK || result.code == HK_LOAD_DEVICE_MISMATCH) {
        uint8_t head[6];
        if (src.ReadAt(at, head, sizeof head) != sizeof head) break;
        const uint16_t tag = Le16(head);
        const uint32_t length = Le32(head + 2);
        at += sizeof head;
        if (tag == 8) {
            result.sum += DeviceConstantOf(name);
            break;
        }
        const bool known = tag == 2 || tag == 7 || tag == 17 || tag == 24 || IsSkipped(tag);
        if (!known || length > files->source_size - at) {
            result.code = HK_LOAD_BAD_RECORD;
            break;
        }
        if (IsSkipped(tag)) {
            at += length;
            continue;
        }
        body.resize(length);
        if (src.ReadAt(at, body.data(), length) != length) {
            result.code = HK_LOAD_BAD_RECORD;
            break;
        }
        at += length;
        if (tag == 2) {
            if (!NameMatches(body, name)) result.code = HK_LOAD_DEVICE_MISMATCH;
            continue;
        }
        if (length < 12) {
            result.code = HK_LOAD_BAD_RECORD;
            break;
        }
        const uint8_t* sub = body.data();
        const uint8_t* data = body.data() + 12;
        const size_t m = length - 12;
        bool fits = true;
        if (tag == 7) {
            const uint64_t skip = uint64_t{Le16(sub)} * Le16(sub + 2);
            const uint64_t entries = uint64_t{Le16(sub + 4)} * Le16(sub + 6);
            const uint16_t mask = Le16(sub + 8);
            const bool wide = sub[10] & 1;
            const uint64_t bytes = wide ? entries * 2 : entries;
            if (bytes > m) {
                result.code = HK_LOAD_BAD_RECORD;
                break;
            }
            for (uint64_t i = 0; i < entries; ++i) {
                uint16_t entry =
                    wide ? Le16(data + 2 * i) : static_cast<uint16_t>(static_cast<int8_t>(data[i]));
                result.sum += entry & mask;
            }
            fits = out.Skip(skip) && out.Write(data, static_cast<size_t>(bytes));
        } else if (tag == 17) {
            result.sum += SumBits(data, m, Le32(sub + 6), true);
            out.Seek(Le32(sub));
            fits = out.Write(data, m);
        } else {
            result.sum += SumBits(data, m, Le32(sub + 6), false);
            fits = out.Write(data, m);
        }
        if (!fits) result.code = HK_LOAD_BAD_RECORD;
    }
    if (!out.Finish()) result.code = HK_LOAD_CANNOT_OPEN;
    return result;
}

}  // namespace hk
