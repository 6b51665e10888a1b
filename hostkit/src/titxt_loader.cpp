// TI-TXT loader: "@address" lines, lines of blank-separated hex bytes, and "q" at the end.
#include <cstdint>

#include "hex_digits.h"
#include "hostkit/hostkit.h"
#include "loaders.h"
#include "positioned_writer.h"
#include "text_load.h"

namespace hk {
namespace {

class TiTxtLines {
  public:
    static constexpr bool kProgressEveryLine = true;

    TiTxtLines(LoadFiles& files, int64_t source_start, int64_t destination_offset,
               DeviceRecord& record)
        : out_(files.destination),
          size_(static_cast<int64_t>(files.destination_size)),
          start_(source_start),
          offset_(destination_offset),
          record_(record) {}

    bool Line(const char* line, size_t length);
    bool Flush() { return out_.Flush(); }
    int result() const { return HK_LOAD_OK; }

  private:
    // X - S + D of the address rule. The offset is the caller's, up to the 64-bit limit: a
    // position beyond it lies beyond every buffer file.
    int64_t PositionOf(uint64_t address) const {
        int64_t position = 0;
        if (__builtin_add_overflow(static_cast<int64_t>(address) - start_, offset_, &position)) {
            return INT64_MAX;
        }
        return position;
    }

    PositionedWriter out_;
    const int64_t size_;
    const int64_t start_;
    const int64_t offset_;
    DeviceRecord& record_;
    // Before the first "@" line the data goes from position 0; after one, bytes below the
    // source start (positions below the destination offset) are dropped.
    int64_t position_ = 0;
    int64_t lowest_ = 0;
};

bool TiTxtLines::Line(const char* line, size_t length) {
    if (line[0] == 'q') return false;
    if (line[0] == '@') {
        uint64_t address = 0;
        for (const char* p = line + 1; kHexValue[static_cast<uint8_t>(*p)] >= 0; ++p) {
            address = address << 4 | static_cast<uint64_t>(kHexValue[static_cast<uint8_t>(*p)]);
            if (address > 0xFFFFFFFFull) address = 0xFFFFFFFFull + 1;
        }
        if (address <= 0xFFFFFFFFull) record_.LowerAddress(static_cast<uint32_t>(address));
        position_ = PositionOf(address);
        lowest_ = offset_;
        return true;
    }
    // The bytes kept from one line follow each other, so they go out in one write.
    uint8_t bytes[sys::TextReader::kLineBuffer / 3];
    size_t kept = 0;
    int64_t first = position_;
    size_t fields = (length + 1) / 3;
    for (size_t i = 0; i < fields; ++i, ++position_) {
        if (position_ >= size_) break;
        uint8_t value = 0;
        if (!HexByte(line + 3 * i, value)) break;
        if (position_ < lowest_) continue;
        if (kept == 0) first = position_;
        bytes[kept++] = value;
    }
    out_.Write(static_cast<uint64_t>(first), std::span<const uint8_t>(bytes, kept));
    return true;
}

}  // namespace

int LoadTiTxtFile(const sys::Path& source, const sys::Path& destination, int64_t source_start,
                  int64_t destination_offset, DeviceRecord& record, void* window) {
    return LoadText<TiTxtLines>(source, destination, source_start, destination_offset, record,
                                window);
}

}  // namespace hk
