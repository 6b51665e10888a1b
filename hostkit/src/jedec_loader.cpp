#include "jedec_loader.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "jedec_fields.h"
#include "list_paths.h"
#include "positioned_writer.h"
#include "win32/text_stream.h"

namespace hk {
namespace {

// Fuse numbers above this many digits cannot address any buffer file.
constexpr size_t kMaxFuseDigits = 18;

void WriteDebugLog(const PathList& list) {
    auto log = sys::File::Open(*sys::Path::FromNarrow("dlllog.txt"), sys::Access::Create);
    if (!log) return;
    sys::TextWriter out(*log);
    out.Put(list.narrow);
    out.Put("\n");
    for (const auto& path : list.paths) {
        out.Put(path ? path->Narrow() : std::string());
        out.Put("\n");
    }
}

std::optional<sys::File> OpenIf(const std::optional<sys::Path>& path) {
    if (!path) return std::nullopt;
    return sys::File::Open(*path, sys::Access::Update);
}

uint8_t DefaultFuse(const std::vector<std::string_view>& fields) {
    for (auto field : fields) {
        if (field.size() >= 2 && field[0] == 'F' && (field[1] == '0' || field[1] == '1')) {
            return static_cast<uint8_t>(field[1] - '0');
        }
    }
    return 0;
}

// The fuse number of an L field and where its fuse characters begin; nothing when the number
// is missing, not decimal or too long.
std::optional<std::pair<uint64_t, size_t>> FuseNumber(std::string_view field) {
    size_t end = 1;
    while (end < field.size() && !IsJedecBlank(field[end])) ++end;
    if (end == 1 || end - 1 > kMaxFuseDigits) return std::nullopt;
    uint64_t number = 0;
    for (size_t i = 1; i < end; ++i) {
        if (field[i] < '0' || field[i] > '9') return std::nullopt;
        number = number * 10 + static_cast<uint64_t>(field[i] - '0');
    }
    return std::make_pair(number, end);
}

template <typename Visit>
void ForEachBit(std::string_view field, Visit&& visit) {
    for (char c : field.substr(1)) {
        if (c == '0' || c == '1') visit(static_cast<uint8_t>(c - '0'));
    }
}

}  // namespace

int LoadJedecFile(const sys::Path& source, const hk_wchar* destinations) {
    PathList list = SplitPathList(destinations);
    WriteDebugLog(list);
    auto fuse_file = OpenIf(list.paths[0]);
    auto vector_file = OpenIf(list.paths[1]);
    auto eu_file = OpenIf(list.paths[2]);
    auto src = sys::File::Open(source, sys::Access::Read);
    if (!src || !fuse_file) return HK_LOAD_CANNOT_OPEN;
    auto fuse_size = fuse_file->Size();
    if (!fuse_size) return HK_LOAD_CANNOT_OPEN;

    const std::string text = ReadJedecText(*src);
    const auto fields = JedecFields(text);
    int result = HK_LOAD_OK;
    bool ok = true;

    // Fuses: the default state everywhere, then every L field.
    PositionedWriter fuses(*fuse_file);
    {
        std::vector<uint8_t> block(4096, DefaultFuse(fields));
        for (uint64_t at = 0; at < *fuse_size; at += block.size()) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), *fuse_size - at));
            fuses.Write(at, {block.data(), n});
        }
    }
    uint64_t after_fuses = *fuse_size;
    std::vector<uint8_t> run;
    for (auto field : fields) {
        if (field[0] != 'L') continue;
        auto number = FuseNumber(field);
        if (!number || number->first >= *fuse_size) {
            result = HK_LOAD_BAD_RECORD;
            continue;
        }
        run.clear();
        bool overflow = false;
        ForEachBit(field.substr(number->second - 1), [&](uint8_t bit) {
            if (number->first + run.size() < *fuse_size) {
                run.push_back(bit);
            } else {
                overflow = true;
            }
        });
        if (overflow) result = HK_LOAD_BAD_RECORD;
        fuses.Write(number->first, run);
        after_fuses = number->first + run.size();
    }

    // E and U bits: packed backwards from the end of the E/U buffer, or one per byte after the
    // fuses when there is none.
    if (eu_file) {
        fuses.Flush();
        PositionedWriter eu(*eu_file);
        int64_t position = static_cast<int64_t>(eu_file->Size().value_or(0)) - 1;
        for (char kind : {'E', 'U'}) {
            for (auto field : fields) {
                if (field[0] != kind) continue;
                uint8_t byte = 0;
                int bits = 0;
                ForEachBit(field, [&](uint8_t bit) {
                    byte |= static_cast<uint8_t>(bit << bits);
                    if (++bits < 8) return;
                    if (position < 0) {
                        result = HK_LOAD_BAD_RECORD;
                    } else {
                        eu.Write(static_cast<uint64_t>(position--), {&byte, 1});
                    }
                    byte = 0;
                    bits = 0;
                });
            }
        }
        ok = eu.Flush() && ok;
    } else {
        for (char kind : {'E', 'U'}) {
            for (auto field : fields) {
                if (field[0] != kind) continue;
                ForEachBit(field, [&](uint8_t bit) { fuses.Write(after_fuses++, {&bit, 1}); });
            }
        }
    }
    ok = fuses.Flush() && ok;

    // Test vectors: the characters of every V field in order, "." after the last one.
    if (vector_file) {
        const uint64_t size = vector_file->Size().value_or(0);
        std::vector<uint8_t> chars;
        for (auto field : fields) {
            if (field[0] != 'V') continue;
            size_t i = 1;
            while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
            for (; i < field.size(); ++i) {
                if (!IsJedecBlank(field[i])) chars.push_back(static_cast<uint8_t>(field[i]));
            }
        }
        if (chars.size() > size) {
            chars.resize(static_cast<size_t>(size));
            result = HK_LOAD_BAD_RECORD;
        }
        chars.resize(static_cast<size_t>(size), '.');
        ok = vector_file->WriteAt(0, chars.data(), chars.size()) && ok;
    }
    return ok ? result : HK_LOAD_CANNOT_OPEN;
}

}  // namespace hk
