#include "text_stream.h"

#include <algorithm>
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
        const char* p = chunk_.data() + begin_;
        const size_t avail = std::min(end_ - begin_, kLineBuffer - 1 - length);
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', avail));
        const size_t span = newline ? static_cast<size_t>(newline - p) + 1 : avail;
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', span));
        const bool plain = !std::memchr(p, 0x1A, span);
        if (plain && !cr) {
            std::memcpy(line + length, p, span);
            length += span;
            begin_ += span;
            consumed_ += span;
        } else if (plain && newline && cr == newline - 1) {
            // The usual CRLF ending: the carriage return is dropped.
            std::memcpy(line + length, p, span - 2);
            length += span - 2;
            line[length++] = '\n';
            begin_ += span;
            consumed_ += span;
        } else {
            for (size_t i = 0; i < span; ++i) {
                char c = p[i];
                if (c == 0x1A) {
                    ended_ = true;
                    begin_ = end_;
                    line[length] = '\0';
                    return length != 0;
                }
                ++begin_;
                ++consumed_;
                if (c != '\r') line[length++] = c;
            }
        }
        if (newline) break;
    }
    line[length] = '\0';
    return length != 0;
}

TextWriter::TextWriter(File& file, size_t chunk) : file_(file), buffer_(chunk) {}

void TextWriter::Put(std::string_view text) {
    while (!text.empty()) {
        // Room for the run up to the next "\n" and for that "\n" as "\r\n".
        if (buffer_.size() - used_ < 2) Flush();
        const size_t room = std::min(text.size(), buffer_.size() - used_ - 1);
        const char* newline = static_cast<const char*>(std::memchr(text.data(), '\n', room));
        const size_t run = newline ? static_cast<size_t>(newline - text.data()) : room;
        std::memcpy(buffer_.data() + used_, text.data(), run);
        used_ += run;
        text.remove_prefix(run);
        if (newline) {
            buffer_[used_++] = '\r';
            buffer_[used_++] = '\n';
            text.remove_prefix(1);
        }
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
