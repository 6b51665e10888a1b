// What the Intel HEX, S-record and TI-TXT loaders share: the address rule that places a data byte
// of address X at X - S + D, and the frame that reads the source line by line with progress.
#pragma once

#include <cstdint>
#include <span>

#include "device_record.h"
#include "hostkit/hostkit.h"
#include "loaders.h"
#include "positioned_writer.h"
#include "progress.h"
#include "win32/platform.h"
#include "win32/text_stream.h"

namespace hk {

class AddressedWriter {
  public:
    AddressedWriter(LoadFiles& files, uint64_t source_start, uint64_t destination_offset)
        : writer_(files.destination),
          size_(files.destination_size),
          start_(source_start),
          offset_(destination_offset) {}

    // Writes the bytes of addresses address, address + 1, ...; those below the source start or
    // at or past the end of the buffer file are dropped.
    void Put(uint64_t address, std::span<const uint8_t> bytes);
    bool Finish() { return writer_.Flush(); }

  private:
    PositionedWriter writer_;
    uint64_t size_;
    uint64_t start_;
    uint64_t offset_;
};

// The length of a line without its "\n"; the reader has already dropped the carriage returns.
inline size_t TextLength(const char* line, size_t length) {
    return length > 0 && line[length - 1] == '\n' ? length - 1 : length;
}

// The state the record formats (Intel HEX, S-record) share: their data goes through the address
// rule, and a bad record or checksum sets the result.
class AddressedRecords {
  public:
    static constexpr bool kProgressEveryLine = false;

    AddressedRecords(LoadFiles& files, int64_t source_start, int64_t destination_offset,
                     DeviceRecord& record)
        : out_(files, static_cast<uint64_t>(source_start),
               static_cast<uint64_t>(destination_offset)),
          record_(record) {}

    bool Flush() { return out_.Finish(); }
    int result() const { return result_; }

  protected:
    AddressedWriter out_;
    DeviceRecord& record_;
    int result_ = HK_LOAD_OK;
    uint8_t bytes_[256];
};

// One text load. The lowest address in the record starts at 0xFFFFFFFF; negative offsets and
// files that do not open give HK_LOAD_CANNOT_OPEN. Format is made from the opened files, the
// source start, the destination offset and the record, and takes the source a line at a time:
//   bool Line(const char* line, size_t length)   false ends the reading
//   bool Flush()                                 false when a write to the buffer file failed
//   int result() const                           the code of a load whose writes all succeeded
// Format::kProgressEveryLine posts progress after every line instead of only when it rises.
template <typename Format>
int LoadText(const sys::Path& source, const sys::Path& destination, int64_t source_start,
             int64_t destination_offset, DeviceRecord& record, void* window) {
    record.SetLowAddress(0xFFFFFFFF);
    if (source_start < 0 || destination_offset < 0) return HK_LOAD_CANNOT_OPEN;
    auto files = OpenForLoad(source, destination);
    if (!files) return HK_LOAD_CANNOT_OPEN;

    Progress progress(window);
    sys::TextReader reader(files->source);
    Format format(*files, source_start, destination_offset, record);
    char line[sys::TextReader::kLineBuffer];
    size_t length = 0;
    while (reader.GetLine(line, length)) {
        if constexpr (Format::kProgressEveryLine) {
            progress.ReportAlways(reader.position(), files->source_size);
        } else {
            progress.Report(reader.position(), files->source_size);
        }
        if (!format.Line(line, length)) break;
    }
    bool written = format.Flush();
    progress.Finish();
    return written ? format.result() : HK_LOAD_CANNOT_OPEN;
}

}  // namespace hk
