// The size and layout checks and the page parts of the data operations.
#include <algorithm>
#include <cstdio>

#include "cfgword.h"
#include "framework/framework.h"
#include "icsp16_wire.h"

int DoneBytes = 0;

namespace {

constexpr int kPageBytes = 0x20000;  // one table page of 0x10000 addresses

int SizeIndex() {
    return ParamWords[IcspTables.sizeWord];
}

bool SizeListed() {
    return IcspSizeListed();
}

[[noreturn]] void Refuse(const char* format, int size, int layout = 0) {
    char text[40];
    std::snprintf(text, sizeof text, format, size, layout);
    FatalExit(text);
}

}  // namespace

bool DataWalk() {
    if (Variant.layouts.empty()) return SizeListed();
    const int layout = ParamWords[0];
    if (layout < 0 || static_cast<size_t>(layout) >= Variant.layouts.size()) return false;
    const std::span<const int> sizes = Variant.layouts[static_cast<size_t>(layout)];
    if (!SizeListed() || std::find(sizes.begin(), sizes.end(), SizeIndex()) == sizes.end()) {
        Refuse("Size index %d not for layout %d", SizeIndex(), layout);
    }
    return true;
}

void RequireListedSize() {
    if (!SizeListed()) Refuse("Size index %d not supported", SizeIndex());
}

int PartCount() {
    return CodeEnd / kPageBytes + 1;
}

PagePart Part(int i) {
    const int start = i * kPageBytes;
    return {start, std::min(CodeEnd, start + kPageBytes - 1), static_cast<uint32_t>(i)};
}
