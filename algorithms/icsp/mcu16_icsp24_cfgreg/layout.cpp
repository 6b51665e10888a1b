// The device sizes and the page walk of the data operations.
#include <algorithm>
#include <array>
#include <cstdio>

#include "cfgreg.h"
#include "framework/framework.h"
#include "icsp16_wire.h"

int DoneBytes = 0;

namespace {
constexpr std::array<int, 7> kCodeEnd{0x57FF, 0xAFFF, 0x1FFF, 0x157FF, 0x3FFF, 0x2AFFF, 0x557FF};
}  // namespace

const IcspOpenTable IcspTables{.sizeWord = 2,
                               .sizes = kCodeEnd,
                               .vpp = false,
                               .halfBitUs = {},
                               .levelsEveryOpen = false,
                               .pulsedEntry = false};

const PageLayout* DataLayout() {
    size_t which = 0;
    if (Variant.layoutWord) {
        if (ParamWords[0] < 0 || static_cast<size_t>(ParamWords[0]) >= Variant.layouts.size()) {
            return nullptr;
        }
        which = static_cast<size_t>(ParamWords[0]);
    }
    const PageLayout& layout = Variant.layouts[which];
    const int size = ParamWords[2];
    if (std::find(layout.sizes.begin(), layout.sizes.end(), size) == layout.sizes.end()) {
        char text[40];
        if (Variant.layoutWord) {
            std::snprintf(text, sizeof text, "Size index %d not for layout %zu", size, which);
        } else {
            std::snprintf(text, sizeof text, "Size index %d not supported", size);
        }
        FatalExit(text);
    }
    return &layout;
}

int PartEnd(const PageLayout& layout, size_t i) {
    return i + 1 < layout.parts.size() ? layout.parts[i + 1].start : CodeEnd + 1;
}
