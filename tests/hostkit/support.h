// Helpers of the HostKit tests: a scratch directory, files, wide paths, peers and progress.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "hostkit/hostkit.h"
#include "pattern.h"

namespace hktest {

using Bytes = std::vector<uint8_t>;
using U16 = std::u16string;

U16 Wide(const std::string& text);
Bytes ReadBytes(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);

// Runs a shell command; fails the test when it exits non-zero. Returns its standard output.
std::string Shell(const std::string& command);
inline const char* kPython = "/usr/bin/python3";

// The DeviceRecord layout the DLL reads and writes.
struct DeviceRecordBytes {
    uint8_t bytes[128] = {};
    void* get() { return bytes; }
    void SetDevName(const std::string& name);
    void SetMakerText(const std::string& text);
    void SetPinCount(uint16_t pins);
    void SetFusesPerLine(uint16_t fuses);
    void SetPofExpand(uint8_t expand) { bytes[108] = expand; }
    uint32_t LowAddress() const;
    uint32_t LoadSum() const;
    void SetLoadSum(uint32_t value);
};

// Progress messages posted by the DLL during the test.
std::vector<unsigned> TakeProgress();
inline void* const kWindow = reinterpret_cast<void*>(0x1234);

class HostKitTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
    U16 WPath(const std::string& name) const { return Wide(Path(name).string()); }
    // A buffer file made by CreateTmpFile.
    void MakeBuffer(const std::string& name, uint64_t size, uint8_t fill);

    std::filesystem::path dir_;
    std::filesystem::path previous_dir_;
};

// LoadFile / SaveFile with 64-bit arguments.
int Load(const U16& source, const U16& destination, int format, int lane, int64_t offset,
         int64_t start, uint32_t flag, void* record, const U16& converter = U16());
int Save(const U16& buffer, const U16& output, int format, int64_t start, int64_t length,
         void* record = nullptr);
uint64_t Sum(const U16& buffer, uint32_t mode, int64_t start, int64_t end, const char* plugin = "");

}  // namespace hktest
