#include "project_file.h"

#include <cstring>

size_t BufferOffset(const std::vector<Bytes>& buffers, int i) {
    size_t at = kPrjParamOffset + kParamBlockSize;
    for (int k = 0; k < i; ++k) at += buffers[k].size();
    return at;
}

Bytes BuildProjectFile(const ParamBlock& param, const std::vector<Bytes>& buffers) {
    PrjHeader head{};
    PrjInfo info{};
    info.BufCount = static_cast<uint8_t>(buffers.size());
    for (size_t i = 0; i < buffers.size(); ++i) {
        info.BufSize[i] = static_cast<int64_t>(buffers[i].size());
        info.BufOffset[i] = static_cast<int64_t>(BufferOffset(buffers, static_cast<int>(i)));
    }
    Bytes file(kPrjParamOffset + kParamBlockSize);
    std::memcpy(file.data() + kPrjHeaderSize, &info, sizeof info);
    std::memcpy(file.data() + kPrjParamOffset, &param, sizeof param);
    for (const Bytes& b : buffers) file.insert(file.end(), b.begin(), b.end());
    uint32_t sum = 0;
    for (size_t at = kPrjHeaderSize; at + 4 <= file.size(); at += 4) {
        uint32_t word;
        std::memcpy(&word, file.data() + at, 4);
        sum += word;
    }
    head.words[7] = sum;
    std::memcpy(file.data(), &head, sizeof head);
    return file;
}

ParamBlock ProbeParam(const char* autoSeq, int64_t start0, int64_t length0) {
    ParamBlock p{};
    std::strcpy(p.DeviceName, "PROBE");
    std::strcpy(p.OpNames,
                "Program,Read,Verify,BlankCheck,Erase,ReadConfig,Fail,Fatal,Pins,Checksum,"
                "EraseFail,BlankCk,BlankCheck_otp");
    std::memcpy(p.AutoSeq, autoSeq, strnlen(autoSeq, sizeof p.AutoSeq));
    p.AreaStart[0] = start0;
    p.AreaLength[0] = length0;
    p.AreaEnd[0] = start0 + length0 - 1;
    return p;
}
