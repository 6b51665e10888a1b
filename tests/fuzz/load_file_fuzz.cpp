// LoadFile with one loader (LOAD_FORMAT: 0 binary, 1 Intel HEX, 2 S-record, 3 JEDEC, 4 POF,
// 5 TI-TXT) on a data file made of the input. The buffer files are made anew for every input;
// whatever the file holds, a load answers one of its result codes and leaves the buffers their
// size. The input's first bytes are the call's own values where the loader takes them (see
// TakeCall); the rest is the file.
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
    uint64_t offset = 0;
    uint64_t start = 0;
    size_t buffer_size = kBufferSize;
    uint32_t sum_flag = 0;
};

constexpr bool kBinary = LOAD_FORMAT == 0;
constexpr bool kAddressed = LOAD_FORMAT == 1 || LOAD_FORMAT == 2 || LOAD_FORMAT == 5;

// The destination offsets and source starts a text load is tried with: small ones, the
// buffer's end, the 32-bit edge and the 64-bit edges a caller's halves can make.
constexpr uint64_t kEdges[16] = {0,
                                 0,
                                 1,
                                 0x40,
                                 0x1F0,
                                 kBufferSize - 1,
                                 kBufferSize,
                                 0x12340,
                                 0xFFFFFFFF,
                                 0x100000000,
                                 0x7FFFFFFFFFFFF000,
                                 0x7FFFFFFFFFFFFFFE,
                                 0x7FFFFFFFFFFFFFFF,
                                 0x8000000000000000,
                                 0xFFFFFFFFFFFFF000,
                                 0xFFFFFFFFFFFFFFFF};

// The call's own values come first in the input: for the binary loader its lane, destination
// offset, source start, buffer size (16-byte units) and sum flag as five bytes; for the
// address-placing text loaders one byte choosing the destination offset (high half) and the
// source start (low half) from kEdges.
Call TakeCall(const uint8_t*& data, size_t& size) {
    Call call;
    if (kBinary && size >= 5) {
        call.lane = data[0] % 10;  // 9 is no lane
        call.offset = data[1];
        call.start = data[2];
        call.buffer_size = size_t(data[3]) * 16;
        call.sum_flag = data[4] & 1;
        data += 5;
        size -= 5;
    } else if (kAddressed && size >= 1) {
        call.offset = kEdges[data[0] >> 4];
        call.start = kEdges[data[0] & 15];
        data += 1;
        size -= 1;
    }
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
    return LoadFile(u"", source.c_str(), destinations.c_str(), LOAD_FORMAT, call.lane,
                    uint32_t(call.offset), uint32_t(call.offset >> 32), uint32_t(call.start),
                    uint32_t(call.start >> 32), 0, call.sum_flag, record, nullptr);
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
