/*
 * Gives the tests a scratch directory per test, file and shell helpers, and wrappers that split
 * 64-bit arguments into the 32-bit halves the library calls take. SetUp makes the scratch
 * directory current and installs Record, which appends progress values to the shared g_progress;
 * TakeProgress hands that list over and empties it. MakeBuffer drains it too, so a test that
 * builds its buffer first sees only the progress of later calls.
 */
#include "support.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace hktest {
namespace {

std::vector<unsigned> g_progress;

void Record(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    EXPECT_EQ(window, kWindow);
    EXPECT_EQ(message, HK_PROGRESS_MESSAGE);
    EXPECT_EQ(lparam, 0);
    g_progress.push_back(static_cast<unsigned>(wparam));
}

// Lo and Hi go through uint64_t, so a negative value keeps its two's complement bits: -16 becomes
// 0xFFFFFFF0 and 0xFFFFFFFF.
uint32_t Lo(int64_t v) {
    return static_cast<uint32_t>(static_cast<uint64_t>(v));
}
uint32_t Hi(int64_t v) {
    return static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32);
}

}  // namespace

// Each char becomes one UTF-16 unit with no decoding, so the text has to be ASCII.
U16 Wide(const std::string& text) {
    return U16(text.begin(), text.end());
}

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that does not open marks the test as failed but does not stop it; the caller then
    // gets an empty result.
    EXPECT_TRUE(in.good()) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::filesystem::path& path) {
    Bytes b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    WriteBytes(path, Bytes(text.begin(), text.end()));
}

std::string Shell(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    // The pipe is read to its end before pclose, so the command is not cut off while it still
    // writes.
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << "command failed: " << command << "\n" << output;
    return output;
}

void DeviceRecordBytes::SetDevName(const std::string& name) {
    // snprintf keeps at most 59 characters and the closing zero, so a long name cannot run into
    // the maker text at offset 60.
    std::snprintf(reinterpret_cast<char*>(bytes), 60, "%s", name.c_str());
}
void DeviceRecordBytes::SetMakerText(const std::string& text) {
    std::snprintf(reinterpret_cast<char*>(bytes + 60), 32, "%s", text.c_str());
}
void DeviceRecordBytes::SetPinCount(uint16_t pins) {
    // Low byte first: 300 pins (0x012C) are stored as 2C 01.
    bytes[96] = static_cast<uint8_t>(pins);
    bytes[97] = static_cast<uint8_t>(pins >> 8);
}
void DeviceRecordBytes::SetFusesPerLine(uint16_t fuses) {
    bytes[100] = static_cast<uint8_t>(fuses);
    bytes[101] = static_cast<uint8_t>(fuses >> 8);
}
static uint32_t Get32(const uint8_t* p) {
    // The top byte is widened before the shift, since from 0x80 up the result would not fit an
    // int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint32_t DeviceRecordBytes::LowAddress() const {
    return Get32(bytes + 92);
}
uint32_t DeviceRecordBytes::LoadSum() const {
    return Get32(bytes + 104);
}
void DeviceRecordBytes::SetLoadSum(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[104 + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<unsigned> TakeProgress() {
    return std::exchange(g_progress, {});
}

void HostKitTest::SetUp() {
    HostKitSetProgressSink(&Record);
    g_progress.clear();
    std::string templ = (std::filesystem::temp_directory_path() / "hktestXXXXXX").string();
    // mkdtemp replaces the X characters in place, so templ must be writable and holds the real
    // name afterwards.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    // Buffer files named by the library itself and its debug log live in the current directory.
    previous_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
}

void HostKitTest::TearDown() {
    HostKitSetProgressSink(nullptr);
    // The scratch directory is left before it is removed. With an error code, remove_all reports a
    // failure without throwing.
    std::filesystem::current_path(previous_dir_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void HostKitTest::MakeBuffer(const std::string& name, uint64_t size, uint8_t fill) {
    // A failed ASSERT leaves only MakeBuffer; the calling test goes on.
    ASSERT_EQ(CreateTmpFile(Path(name).c_str(), Lo(static_cast<int64_t>(size)),
                            Hi(static_cast<int64_t>(size)), fill, 0, 0, kWindow),
              0);
    TakeProgress();
}

int Load(const U16& source, const U16& destination, int format, int lane, int64_t offset,
         int64_t start, uint32_t flag, void* record, const U16& converter) {
    return LoadFile(converter.c_str(), source.c_str(), destination.c_str(), format, lane,
                    Lo(offset), Hi(offset), Lo(start), Hi(start), 0, flag, record, kWindow);
}

int Save(const U16& buffer, const U16& output, int format, int64_t start, int64_t length,
         void* record) {
    return SaveFile(0, buffer.c_str(), output.c_str(), format, Lo(start), Hi(start), Lo(length),
                    Hi(length), record, kWindow);
}

uint64_t Sum(const U16& buffer, uint32_t mode, int64_t start, int64_t end, const char* plugin) {
    return Checksum(plugin, buffer.c_str(), mode, Lo(start), Hi(start), Lo(end), Hi(end), 0, 0, 0);
}

}  // namespace hktest
