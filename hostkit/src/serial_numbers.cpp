// SNToBuffer: applies the serial-number list file to the buffer files or to a project file.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/project_file.h"
#include "guard.h"
#include "hostkit/hostkit.h"
#include "sn_list.h"
#include "win32/platform.h"
#include "win32/text_stream.h"

namespace hk {
namespace {

// Where buffer b lives inside the target: from base, size bytes.
struct Extent {
    uint64_t base = 0;
    uint64_t size = 0;
};

struct ProjectBuffers {
    int count = 0;
    Extent buffers[kPrjMaxBuffers];
};

std::optional<ProjectBuffers> ReadProject(const sys::Path& path) {
    auto file = sys::File::Open(path, sys::Access::Read);
    if (!file) return std::nullopt;
    PrjInfo info;
    if (file->ReadAt(kPrjInfoOffset, &info, sizeof info) != sizeof info) return std::nullopt;
    ProjectBuffers project;
    project.count = info.BufCount;
    if (project.count < 1 || project.count > kPrjMaxBuffers) return std::nullopt;
    for (int b = 0; b < project.count; ++b) {
        const int64_t size = info.BufSize[b];
        const int64_t offset = info.BufOffset[b];
        if (size < 0 || offset < 0) return std::nullopt;
        project.buffers[b] = {static_cast<uint64_t>(offset), static_cast<uint64_t>(size)};
    }
    return project;
}

// The lines of the list. A line longer than the 255 characters a line holds comes back as
// nothing: a piece of it read as a line of its own would patch bytes it never named.
std::vector<std::optional<std::string>> ReadLines(const sys::File& file) {
    constexpr size_t kMostChars = sys::TextReader::kLineBuffer - 1;
    std::vector<std::optional<std::string>> lines;
    sys::TextReader reader(file);
    char line[sys::TextReader::kLineBuffer];
    size_t length = 0;
    bool continued = false;
    while (reader.GetLine(line, length)) {
        const bool ended = line[length - 1] == '\n';
        if (!continued) {
            lines.emplace_back(std::string(line, length));
        } else if (length != 1 || !ended) {
            lines.back().reset();
        }
        continued = !ended && length == kMostChars;
    }
    return lines;
}

// Copies count bytes of from, from its start, to position at of to, a block at a time.
bool CopyInto(const sys::File& from, sys::File& to, uint64_t at, uint64_t count) {
    std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(count, 1 << 20)));
    for (uint64_t done = 0; done < count;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), count - done));
        if (from.ReadAt(done, block.data(), n) != n || !to.WriteAt(at + done, block.data(), n)) {
            return false;
        }
        done += n;
    }
    return true;
}

// Applies one patch; false when the target cannot be opened or the patch would leave its buffer.
bool Apply(const SnPatch& patch, const sys::Path& target, Extent extent) {
    auto file = sys::File::Open(target, sys::Access::Update);
    if (!file) return false;
    auto file_size = file->Size();
    if (!file_size) return false;
    if (extent.size == UINT64_MAX) extent.size = *file_size;
    // A file line's content is measured before any of it is read; one that cannot be opened
    // copies nothing.
    std::optional<sys::File> source;
    uint64_t count = patch.values.size();
    if (patch.is_file) {
        auto name = sys::Path::FromNarrow(patch.path.c_str());
        if (name) source = sys::File::Open(*name, sys::Access::Read);
        count = source ? source->Size().value_or(0) : 0;
    }
    if (patch.address > extent.size || count > extent.size - patch.address) return false;
    const uint64_t at = extent.base + patch.address;
    if (at > *file_size || count > *file_size - at) return false;
    if (patch.is_file) return !source || CopyInto(*source, *file, at, count);

    std::vector<uint8_t> bytes(patch.values.size());
    if (file->ReadAt(at, bytes.data(), bytes.size()) != bytes.size()) return false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const SnValue& v = patch.values[i];
        bytes[i] = static_cast<uint8_t>((v.value & v.mask) | (bytes[i] & ~v.mask));
    }
    return file->WriteAt(at, bytes.data(), bytes.size());
}

}  // namespace
}  // namespace hk

extern "C" HK_API int HK_CALL SNToBuffer(const hk_wchar* list, int32_t index, const char* project) {
    return hk::Guarded<int>(1, [&]() -> int {
        using namespace hk;
        std::optional<sys::Path> project_path;
        std::optional<ProjectBuffers> buffers;
        if (project) {
            project_path = sys::Path::FromNarrow(project);
            buffers = ReadProject(*project_path);
            if (!buffers) return 1;
        }
        auto list_path = sys::Path::FromWide(list);
        auto list_file = list_path ? sys::File::Open(*list_path, sys::Access::Read) : std::nullopt;
        if (!list_file) return 1;

        for (const auto& line : ReadLines(*list_file)) {
            if (!line) return 1;
            auto patch = ParseSnLine(*line);
            if (!patch) return 1;
            if (patch->buffer < 0) continue;
            if (buffers) {
                if (patch->buffer >= buffers->count) return 1;
                if (!Apply(*patch, *project_path, buffers->buffers[patch->buffer])) return 1;
            } else {
                char name[32];
                std::snprintf(name, sizeof name, "%dTMP%d", index, patch->buffer);
                auto temp = sys::Path::FromNarrow(name);
                if (!temp || !Apply(*patch, *temp, Extent{0, UINT64_MAX})) return 1;
            }
        }
        return 0;
    });
}
