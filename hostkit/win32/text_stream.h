// Text-mode streams over a File with the Windows C library's rules on every platform:
// reading strips carriage returns and stops at 0x1A; writing turns "\n" into "\r\n".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform.h"

namespace hk::sys {

class TextReader {
  public:
    static constexpr size_t kLineBuffer = 256;

    explicit TextReader(const File& file, size_t chunk = 1 << 20);

    // Reads one line like fgets into a 256-byte buffer: up to and including "\n", at most 255
    // characters (the rest comes as the next line). False at the end of the text.
    bool GetLine(char (&line)[kLineBuffer], size_t& length);
    // Bytes of the file consumed so far, carriage returns included.
    uint64_t position() const { return consumed_; }

  private:
    bool Fill();

    const File& file_;
    std::vector<char> chunk_;
    size_t begin_ = 0;
    size_t end_ = 0;
    uint64_t file_pos_ = 0;
    uint64_t consumed_ = 0;
    bool ended_ = false;
};

class TextWriter {
  public:
    explicit TextWriter(File& file, size_t chunk = 1 << 20);
    ~TextWriter() { Flush(); }

    void Put(std::string_view text);
    bool Flush();

  private:
    File& file_;
    std::vector<char> buffer_;
    size_t used_ = 0;
    uint64_t position_ = 0;
    bool ok_ = true;
};

}  // namespace hk::sys
