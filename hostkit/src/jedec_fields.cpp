#include "jedec_fields.h"

#include "win32/text_stream.h"

namespace hk {

std::string ReadJedecText(const sys::File& file) {
    std::string text;
    sys::TextReader reader(file);
    char line[sys::TextReader::kLineBuffer];
    size_t length = 0;
    while (reader.GetLine(line, length)) text.append(line, length);
    return text;
}

std::vector<std::string_view> JedecFields(std::string_view text) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (IsJedecBlank(text[i]) || text[i] == '*')) ++i;
        size_t end = text.find('*', i);
        if (i >= text.size() || end == std::string_view::npos) break;
        fields.push_back(text.substr(i, end - i));
        i = end + 1;
    }
    return fields;
}

}  // namespace hk
