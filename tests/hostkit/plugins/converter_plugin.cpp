// Test converter: the source holds its data in reverse order; ConvertTo turns it round.
#include <cstdio>
#include <vector>

#include "wide_path.h"

PLUGIN_EXPORT int PLUGIN_CALL ConvertTo(const plugin_wchar* source, const plugin_wchar* output) {
    FILE* in = std::fopen(NarrowPath(source).c_str(), "rb");
    if (!in) return 1;
    std::vector<char> data;
    int c;
    while ((c = std::fgetc(in)) != EOF) data.push_back(static_cast<char>(c));
    std::fclose(in);
    FILE* out = std::fopen(NarrowPath(output).c_str(), "wb");
    if (!out) return 1;
    for (auto it = data.rbegin(); it != data.rend(); ++it) std::fputc(*it, out);
    std::fclose(out);
    return 0;
}
