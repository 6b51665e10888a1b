// The thin Win32 layer: CreateFileW, file mappings, LoadLibraryW and PostMessageA.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform.h"

namespace hk::sys {
namespace {

// Where one transfer of ReadFile or WriteFile starts in the file.
OVERLAPPED At(uint64_t position) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    return at;
}

// The length of one transfer: what is left, at most 1 GiB.
DWORD Chunk(size_t left) {
    return static_cast<DWORD>(std::min<size_t>(left, 1u << 30));
}

}  // namespace

std::optional<Path> Path::FromWide(const hk_wchar* text) {
    if (!text) return std::nullopt;
    return Path(std::wstring(text));
}

std::optional<Path> Path::FromNarrow(const char* text) {
    if (!text) return std::nullopt;
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return Path(std::move(wide));
}

std::basic_string<hk_wchar> Path::Wide() const {
    return native_;
}

std::string Path::Narrow() const {
    int n = WideCharToMultiByte(CP_ACP, 0, native_.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, native_.c_str(), -1, narrow.data(), n, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(n - 1));
    return narrow;
}

std::optional<File> File::Open(const Path& path, Access access) {
    DWORD rights = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (access) {
        case Access::Read:
            break;
        case Access::Update:
            rights |= GENERIC_WRITE;
            break;
        case Access::OpenAlways:
            rights |= GENERIC_WRITE;
            disposition = OPEN_ALWAYS;
            break;
        case Access::Create:
            rights |= GENERIC_WRITE;
            disposition = CREATE_ALWAYS;
            break;
    }
    HANDLE h = CreateFileW(path.native().c_str(), rights, FILE_SHARE_READ, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    return File(h);
}

std::optional<uint64_t> File::Size() const {
    LARGE_INTEGER size;
    if (!handle_ || !GetFileSizeEx(handle_, &size)) return std::nullopt;
    return static_cast<uint64_t>(size.QuadPart);
}

size_t File::ReadAt(uint64_t position, void* data, size_t length) const {
    size_t done = 0;
    while (done < length) {
        OVERLAPPED at = At(position + done);
        DWORD got = 0;
        if (!ReadFile(handle_, static_cast<char*>(data) + done, Chunk(length - done), &got, &at) ||
            got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

bool File::WriteAt(uint64_t position, const void* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        OVERLAPPED at = At(position + done);
        DWORD put = 0;
        if (!WriteFile(handle_, static_cast<const char*>(data) + done, Chunk(length - done), &put,
                       &at) ||
            put == 0) {
            return false;
        }
        done += put;
    }
    return true;
}

bool File::Resize(uint64_t size) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) && SetEndOfFile(handle_);
}

std::optional<FileId> File::Id() const {
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle_ || !GetFileInformationByHandle(handle_, &info)) return std::nullopt;
    return FileId{info.dwVolumeSerialNumber,
                  (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

void File::Close() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
}

std::optional<Mapping> Mapping::Create(const File& file, uint64_t size, bool writable) {
    if (size == 0) return std::nullopt;
    HANDLE h =
        CreateFileMappingW(file.handle(), nullptr, writable ? PAGE_READWRITE : PAGE_READONLY,
                           static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), nullptr);
    if (!h) return std::nullopt;
    return Mapping(h, size, writable);
}

void Mapping::Close() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
    size_ = 0;
}

std::optional<View> View::Map(const Mapping& mapping, uint64_t offset, size_t length) {
    if (!mapping.CanView(offset, length)) return std::nullopt;
    void* data =
        MapViewOfFile(mapping.handle(), mapping.writable() ? FILE_MAP_WRITE : FILE_MAP_READ,
                      static_cast<DWORD>(offset >> 32), static_cast<DWORD>(offset), length);
    if (!data) return std::nullopt;
    return View(static_cast<uint8_t*>(data), length);
}

bool View::Flush() {
    return !data_ || FlushViewOfFile(data_, size_);
}

void View::Unmap() {
    if (data_) UnmapViewOfFile(data_);
    data_ = nullptr;
    size_ = 0;
}

std::optional<Library> Library::Load(const Path& path) {
    if (path.empty()) return std::nullopt;
    HMODULE h = LoadLibraryW(path.native().c_str());
    if (!h) return std::nullopt;
    return Library(h);
}

void* Library::Symbol(const char* name) const {
    if (!handle_) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void Library::Free() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

void PostProgress(void* window, unsigned percent) {
    PostMessageA(static_cast<HWND>(window), HK_PROGRESS_MESSAGE, percent, 0);
}

bool RemoveFile(const Path& path) {
    return DeleteFileW(path.native().c_str()) != 0;
}

std::optional<Path> CreateTempFile() {
    wchar_t dir[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH, dir) || !GetTempFileNameW(dir, L"hk", 0, name)) {
        return std::nullopt;
    }
    return Path::FromNative(name);
}

}  // namespace hk::sys
