// LoadFile with one loader (LOAD_FORMAT: 0 binary, 1 Intel HEX, 2 S-record, 3 JEDEC, 4 POF,
// 5 TI-TXT) on a data file made of the input. The buffer files are made anew for every input;
// whatever the file holds, a load answers one of its result codes and leaves the buffers their
// size. The binary loader reads nothing of its content, so there the input's first bytes are
// the call's own values (lane, destination offset, source start, buffer size, sum flag).
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostkit/hostkit.h"
#include "scratch.h"

#ifndef LOAD_FORMAT
#error "LOAD_FORMAT names the loader"
#endif

namespace {

constexpr size_t kBufferSize = 4096;

struct Call {
    int32_t lane = 0;
    uint32_t offset = 0;
    uint32_t start = 0;
    size_t buffer_size = kBufferSize;
    uint32_t sum_flag = 0;
};

// The binary loader's call values come first in its input.
Call TakeCall(const uint8_t*& data, size_t& size) {
    Call call;
    if (LOAD_FORMAT != 0 || size < 5) return call;
    call.lane = data[0] % 10;  // 9 is no lane
    call.offset = data[1];
    call.start = data[2];
    call.buffer_size = size_t(data[3]) * 16;
    call.sum_flag = data[4] & 1;
    data += 5;
    size -= 5;
    return call;
}

off_t SizeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

bool KnownResult(int result) {
    switch (result) {
        case HK_LOAD_OK:
        case HK_LOAD_CANNOT_OPEN:
        case HK_LOAD_CHECKSUM:
        case HK_LOAD_BAD_RECORD:
        case HK_LOAD_NOT_POF:
        case HK_LOAD_DEVICE_MISMATCH:
            return true;
        default:
            return false;
    }
}

int Load(const std::u16string& source, const std::u16string& destinations, const Call& call,
         uint8_t* record) {
    return LoadFile(u"", source.c_str(), destinations.c_str(), LOAD_FORMAT, call.lane, call.offset,
                    0, call.start, 0, 0, call.sum_flag, record, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& dir = fuzz::Scratch();
    const Call call = TakeCall(data, size);
    const auto source = dir / "input";
    fuzz::WriteFile(source, data, size);
    const std::filesystem::path buffers[] = {dir / "fuses", dir / "vectors", dir / "eu"};
    for (const auto& buffer : buffers) fuzz::FillFile(buffer, call.buffer_size, 0xFF);
    // JEDEC fills three buffers named in one list; the others fill the first.
    std::u16string destinations = fuzz::Wide(buffers[0]);
    if (LOAD_FORMAT == 3)
        destinations += u";" + fuzz::Wide(buffers[1]) + u";" + fuzz::Wide(buffers[2]);

    // A device record as a PC program passes it: a name, a pin count and fuses per line; the
    // POF loader runs once packed and once expanded to a fuse per byte.
    uint8_t record[128] = {};
    std::memcpy(record, "DEVICE", 6);
    record[96] = 20;
    record[100] = 32;
    const int runs = LOAD_FORMAT == 4 ? 2 : 1;
    for (int run = 0; run < runs; ++run) {
        record[108] = uint8_t(run);
        const int result = Load(fuzz::Wide(source), destinations, call, record);
        if (!KnownResult(result)) std::abort();
        for (const auto& buffer : buffers)
            if (SizeOf(buffer) != off_t(call.buffer_size)) std::abort();
    }
    return 0;
}
