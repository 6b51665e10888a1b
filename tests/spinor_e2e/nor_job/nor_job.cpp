#include "nor_job.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "job_param.h"

namespace {

std::string ToHex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    return text;
}

}  // namespace

NorChip::NorChip(const TestBoard& board, const std::string& state)
    : array_(board.Host("/.board/" + state + ".array")),
      nv_(board.Host("/.board/" + state + ".nv")) {}

void NorChip::Erase(size_t size) const {
    std::ofstream out(array_, std::ios::binary | std::ios::trunc);
    const Bytes erased(1 << 20, 0xFF);
    for (size_t done = 0; done < size; done += erased.size()) {
        out.write(reinterpret_cast<const char*>(erased.data()),
                  static_cast<std::streamsize>(std::min(erased.size(), size - done)));
    }
}

Bytes NorChip::Get(uint64_t at, size_t n) const {
    std::ifstream in(array_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(at));
    Bytes b(n);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
    return b;
}

void NorChip::Put(uint64_t at, const Bytes& bytes) const {
    std::fstream f(array_, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

spinor::NvRegisters NorChip::Nv() const {
    spinor::NvRegisters nv{};
    std::ifstream in(nv_, std::ios::binary);
    in.read(reinterpret_cast<char*>(&nv), sizeof nv);
    return nv;
}

void NorChip::PutNv(const spinor::NvRegisters& nv) const {
    std::ofstream(nv_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(&nv), sizeof nv);
}

NorJob::NorJob(const char* program, const BoardSetup& setup, const char* opNames)
    : board(setup), param(MakeParam(opNames, "", 0, 0)), program(program) {}

ProgramResult NorJob::Run(const std::string& op, const PcData& pcData, const RecordWatch& watch) {
    board.WriteParam(param);
    return board.Run({.program = program,
                      .op = op,
                      .pcData = pcData,
                      .watch = watch,
                      .limit = std::chrono::seconds(60)});
}

void NorJob::SetAuto(const char* sequence) {
    std::memset(param.AutoSeq, 0, sizeof param.AutoSeq);
    std::memcpy(param.AutoSeq, sequence, std::min(std::strlen(sequence), sizeof param.AutoSeq));
}

Bytes SparseImage::At(uint64_t address, size_t n) const {
    Bytes out(n, 0xFF);
    for (const auto& [at, bytes] : pieces) {
        const uint64_t from = std::max(at, address);
        const uint64_t to = std::min(at + bytes.size(), address + n);
        for (uint64_t a = from; a < to; ++a) out[a - address] = bytes[a - at];
    }
    return out;
}

PcData AreaImages(std::map<int, SparseImage> images) {
    return [images = std::move(images)](int area, uint64_t address, int length) {
        const auto it = images.find(area);
        if (it == images.end()) return Bytes(static_cast<size_t>(length), 0xFF);
        return it->second.At(address, static_cast<size_t>(length));
    };
}

std::string ChipDifference(const NorChip& chip, const SparseImage& image, size_t size) {
    constexpr size_t kPiece = 1 << 20;
    for (size_t at = 0; at < size; at += kPiece) {
        const size_t n = std::min(kPiece, size - at);
        const std::string d = FirstDifference(chip.Get(at, n), image.At(at, n));
        if (d != "same") return "at 0x" + ToHex(at) + " + " + d;
    }
    return "same";
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::vector<std::string> FrameLog(const TestBoard& board, const std::string& boardPath) {
    std::ifstream in(board.Host(boardPath));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
