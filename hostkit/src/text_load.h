// What the Intel HEX, S-record and TI-TXT loaders share: opening the source and the buffer
// file, and the address rule that places a data byte of address X at X - S + D.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "positioned_writer.h"
#include "win32/platform.h"

namespace hk {

struct TextLoadFiles {
    sys::File source;
    sys::File destination;
    uint64_t source_size = 0;
    uint64_t destination_size = 0;
};

std::optional<TextLoadFiles> OpenTextLoad(const sys::Path& source, const sys::Path& destination);

class AddressedWriter {
  public:
    AddressedWriter(TextLoadFiles& files, uint64_t source_start, uint64_t destination_offset)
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

}  // namespace hk
