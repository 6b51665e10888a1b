// POSIX stand-in for the Win32 layer: the Linux build used by the unit tests.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <utility>

#include "platform.h"

namespace hk::sys {
namespace {

std::atomic<HkProgressSink> g_sink{nullptr};

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::optional<Path> Path::FromWide(const hk_wchar* text) {
    if (!text) return std::nullopt;
    std::string out;
    for (size_t i = 0; text[i]; ++i) {
        uint32_t cp = static_cast<uint16_t>(text[i]);
        if (cp >= 0xD800 && cp < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint16_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return Path(std::move(out));
}

std::optional<Path> Path::FromNarrow(const char* text) {
    if (!text) return std::nullopt;
    return Path(text);
}

std::string Path::Narrow() const {
    return native_;
}

std::basic_string<hk_wchar> Path::Wide() const {
    std::basic_string<hk_wchar> out;
    const std::string& s = native_;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp = c;
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (n > 1) cp = c & (0x3F >> (n - 1));
        for (size_t k = 1; k < n && i + k < s.size(); ++k) {
            cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<hk_wchar>(0xD800 + (cp >> 10));
            out += static_cast<hk_wchar>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<hk_wchar>(cp);
        }
    }
    return out;
}

std::optional<File> File::Open(const Path& path, Access access) {
    int flags = O_CLOEXEC;
    switch (access) {
        case Access::Read:
            flags |= O_RDONLY;
            break;
        case Access::Update:
            flags |= O_RDWR;
            break;
        case Access::OpenAlways:
            flags |= O_RDWR | O_CREAT;
            break;
        case Access::Create:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
    }
    int fd = ::open(path.native().c_str(), flags, 0666);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return File(fd);
}

std::optional<uint64_t> File::Size() const {
    struct stat st {};
    if (handle_ == kNoHandle || ::fstat(handle_, &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

size_t File::ReadAt(uint64_t position, void* data, size_t length) const {
    size_t done = 0;
    while (done < length) {
        ssize_t got = ::pread(handle_, static_cast<char*>(data) + done, length - done,
                              static_cast<off_t>(position + done));
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

bool File::WriteAt(uint64_t position, const void* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t put = ::pwrite(handle_, static_cast<const char*>(data) + done, length - done,
                               static_cast<off_t>(position + done));
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

bool File::Resize(uint64_t size) {
    return ::ftruncate(handle_, static_cast<off_t>(size)) == 0;
}

std::optional<FileId> File::Id() const {
    struct stat st {};
    if (handle_ == kNoHandle || ::fstat(handle_, &st) != 0) return std::nullopt;
    return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

void File::Close() {
    if (handle_ != kNoHandle) ::close(handle_);
    handle_ = kNoHandle;
}

std::optional<Mapping> Mapping::Create(const File& file, uint64_t size, bool writable) {
    auto current = file.Size();
    if (!current || size == 0 || size > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    if (size > *current) {
        if (!writable) return std::nullopt;
        if (::ftruncate(file.handle(), static_cast<off_t>(size)) != 0) return std::nullopt;
    }
    int fd = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    return Mapping(fd, size, writable);
}

void Mapping::Close() {
    if (handle_ != kNoHandle) ::close(handle_);
    handle_ = kNoHandle;
    size_ = 0;
}

std::optional<View> View::Map(const Mapping& mapping, uint64_t offset, size_t length) {
    if (!mapping.CanView(offset, length)) return std::nullopt;
    int prot = PROT_READ | (mapping.writable() ? PROT_WRITE : 0);
    int flags = MAP_SHARED;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;
#endif
    void* data = ::mmap(nullptr, length, prot, flags, mapping.handle(), static_cast<off_t>(offset));
    if (data == MAP_FAILED) return std::nullopt;
    return View(static_cast<uint8_t*>(data), length);
}

bool View::Flush() {
    return !data_ || ::msync(data_, size_, MS_ASYNC) == 0;
}

void View::Unmap() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

std::optional<Library> Library::Load(const Path& path) {
    if (path.empty()) return std::nullopt;
    void* handle = ::dlopen(path.native().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    return Library(handle);
}

void* Library::Symbol(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

void Library::Free() {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
}

void PostProgress(void* window, unsigned percent) {
    if (HkProgressSink sink = g_sink.load()) sink(window, HK_PROGRESS_MESSAGE, percent, 0);
}

bool RemoveFile(const Path& path) {
    return ::unlink(path.native().c_str()) == 0;
}

std::optional<Path> CreateTempFile() {
    std::string name = std::string(P_tmpdir) + "/hostkitXXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0) return std::nullopt;
    ::close(fd);
    return Path::FromNative(std::move(name));
}

}  // namespace hk::sys

extern "C" HK_API void HK_CALL HostKitSetProgressSink(HkProgressSink sink) {
    hk::sys::g_sink.store(sink);
}
