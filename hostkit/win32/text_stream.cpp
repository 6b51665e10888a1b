#include "text_stream.h"

#include <cstring>

namespace hk::sys {

TextReader::TextReader(const File& file, size_t chunk) : file_(file), chunk_(chunk) {}

bool TextReader::Fill() {
    if (ended_) return false;
    size_t got = file_.ReadAt(file_pos_, chunk_.data(), chunk_.size());
    file_pos_ += got;
    begin_ = 0;
    end_ = got;
    if (got == 0) ended_ = true;
    return got != 0;
}

bool TextReader::GetLine(char (&line)[kLineBuffer], size_t& length) {
    length = 0;
    while (length < kLineBuffer - 1) {
        if (begin_ == end_ && !Fill()) break;
        char c = chunk_[begin_];
        if (c == 0x1A) {
            ended_ = true;
            begin_ = end_;
            break;
        }
        ++begin_;
        ++consumed_;
        if (c == '\r') continue;
        line[length++] = c;
        if (c == '\n') break;
    }
    line[length] = '\0';
    return length != 0;
}

TextWriter::TextWriter(File& file, size_t chunk) : file_(file), buffer_(chunk) {}

void TextWriter::Put(std::string_view text) {
    for (char c : text) {
        if (used_ + 2 > buffer_.size()) Flush();
        if (c == '\n') buffer_[used_++] = '\r';
        buffer_[used_++] = c;
    }
}

bool TextWriter::Flush() {
    if (used_ != 0) {
        if (!file_.WriteAt(position_, buffer_.data(), used_)) ok_ = false;
        position_ += used_;
        used_ = 0;
    }
    return ok_;
}

}  // namespace hk::sys
