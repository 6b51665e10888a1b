#include "prjbuild.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "formats/project_key.h"

namespace prjbuild {
namespace {

void CopyText(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

ParamBlock MakeParam(const ParamFields& fields) {
    ParamBlock p{};
    // The device name may run on into the description, as on the PC side.
    char* names = reinterpret_cast<char*>(&p);
    CopyText(names, sizeof p.DeviceName + sizeof p.Description, fields.deviceName);
    if (fields.deviceName.size() < sizeof p.DeviceName)
        CopyText(p.Description, sizeof p.Description, fields.description);
    CopyText(p.OpNames, sizeof p.OpNames, fields.opNames);
    CopyText(p.AutoSeq, sizeof p.AutoSeq, fields.autoSeq);
    p.AlgKind = fields.algKind;
    p.FpgaInRemote = fields.fpgaInRemote;
    p.VccLevel = fields.vccLevel;
    p.VppLevel = fields.vppLevel;
    p.OpDelay = fields.opDelay;
    return p;
}

uint32_t WordSum(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) sum += LoadLe32(bytes.data() + i);
    return sum;
}

uint32_t FileWordSum(std::span<const uint8_t> file) {
    if (file.size() <= kPrjHeaderSize) return 0;
    return WordSum(file.subspan(kPrjHeaderSize));
}

Bytes Build(const Project& project) {
    if (project.buffers.empty() || project.buffers.size() > 6)
        throw std::invalid_argument("a project holds 1 to 6 buffers");
    PrjInfo info{};
    info.BufCount = uint8_t(project.buffers.size());
    int fpgaCount = project.fpgaCount;
    if (fpgaCount < 0) fpgaCount = !project.fpga[1].empty() ? 2 : !project.fpga[0].empty() ? 1 : 0;
    info.FpgaCount = uint8_t(fpgaCount);
    info.autocs = project.autocs;
    info.cs = project.cs;
    StorePrjKey(info.PrjKey, sizeof info.PrjKey, project.prjKey);
    info.CountLeft = project.countLeft;
    info.CsSaveAddr = project.csSaveAddr;
    info.SnStart = project.snStart;
    info.SnEnd = project.snEnd;
    info.SnStep = project.snStep;
    info.SnFormat = project.snFormat;
    info.SnLittle = project.snLittle;

    uint64_t offset = kPrjSectionsOffset;
    auto place = [&](const Bytes& section) {
        const uint64_t at = offset;
        offset += section.size();
        if (offset > uint64_t(std::numeric_limits<int32_t>::max()))
            throw std::invalid_argument("project larger than 2 GiB");
        return int32_t(at);
    };
    info.AlgSize = int32_t(project.algo.size());
    info.AlgOffset = place(project.algo);
    info.Fpga0Size = int32_t(project.fpga[0].size());
    info.Fpga0Offset = place(project.fpga[0]);
    info.Fpga1Size = int32_t(project.fpga[1].size());
    info.Fpga1Offset = place(project.fpga[1]);
    info.SnLen = int32_t(project.snRecord.size());
    info.SnOffset = place(project.snRecord);
    for (size_t i = 0; i < project.buffers.size(); ++i) {
        info.BufSize[i] = int64_t(project.buffers[i].size());
        info.BufOffset[i] = place(project.buffers[i]);
    }

    Bytes file;
    file.reserve(offset);
    file.resize(kPrjHeaderSize);
    auto append = [&](const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        file.insert(file.end(), p, p + size);
    };
    append(&info, sizeof info);
    append(&project.param, sizeof project.param);
    append(project.algo.data(), project.algo.size());
    append(project.fpga[0].data(), project.fpga[0].size());
    append(project.fpga[1].data(), project.fpga[1].size());
    append(project.snRecord.data(), project.snRecord.size());
    for (const Bytes& buffer : project.buffers) append(buffer.data(), buffer.size());
    Seal(file);
    return file;
}

void Seal(Bytes& file) {
    if (file.size() < kPrjHeaderSize) throw std::invalid_argument("shorter than the header");
    StoreLe32(file.data() + kPrjSumOffset, FileWordSum(file));
}

PrjInfo InfoOf(std::span<const uint8_t> file) {
    PrjInfo info{};
    if (file.size() >= kPrjInfoOffset + sizeof info)
        std::memcpy(&info, file.data() + kPrjInfoOffset, sizeof info);
    return info;
}

Bytes Pattern(size_t size, uint32_t seed) {
    Bytes bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = uint8_t(x >> 24);
    }
    return bytes;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace prjbuild
