#include "sn_list.h"

#include "hex_digits.h"

namespace hk {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view NextField(std::string_view& rest) {
    size_t begin = 0;
    while (begin < rest.size() && IsBlank(rest[begin])) ++begin;
    size_t end = begin;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    std::string_view field = rest.substr(begin, end - begin);
    rest.remove_prefix(end);
    return field;
}

std::optional<uint64_t> Hex(std::string_view text, size_t max_digits) {
    if (text.empty() || text.size() > max_digits) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        int digit = kHexValue[static_cast<uint8_t>(c)];
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    return value;
}

}  // namespace

std::optional<SnPatch> ParseSnLine(std::string_view line) {
    // Fields are split at runs of blanks, so a stray blank, tab or carriage return adds none.
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    SnPatch patch;
    if (line.empty()) {
        patch.buffer = -1;
        return patch;
    }
    std::string_view rest = line;
    std::string_view buffer = NextField(rest);
    if (buffer.size() != 1 || buffer[0] < '0' || buffer[0] > '5') return std::nullopt;
    patch.buffer = buffer[0] - '0';

    std::string_view field = NextField(rest);
    if (field == "-f") {
        patch.is_file = true;
        auto address = Hex(NextField(rest), 15);
        while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
        if (!address || rest.empty()) return std::nullopt;
        patch.address = *address;
        patch.path = std::string(rest);
        return patch;
    }
    auto address = Hex(field, 15);
    if (!address) return std::nullopt;
    patch.address = *address;
    for (field = NextField(rest); !field.empty(); field = NextField(rest)) {
        size_t bar = field.find('|');
        auto value = Hex(field.substr(0, bar), 2);
        auto mask = bar == std::string_view::npos ? std::optional<uint64_t>(0xFF)
                                                  : Hex(field.substr(bar + 1), 2);
        if (!value || !mask) return std::nullopt;
        patch.values.push_back({static_cast<uint8_t>(*value), static_cast<uint8_t>(*mask)});
    }
    return patch;
}

}  // namespace hk
