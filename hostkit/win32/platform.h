// The platform layer of HostKit: paths, files, file mappings, plug-in libraries and the
// progress message. Win32 on Windows, POSIX elsewhere; nothing above this layer sees either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "hostkit/hostkit.h"

namespace hk::sys {

// Granularity of mapping offsets on every platform (the Win32 allocation granularity).
inline constexpr uint64_t kMapGranularity = 0x10000;

// What a file or a file mapping holds of the system: a HANDLE on Windows, a descriptor elsewhere.
#ifdef _WIN32
using Handle = void*;
inline constexpr Handle kNoHandle = nullptr;
#else
using Handle = int;
inline constexpr Handle kNoHandle = -1;
#endif

class Path {
  public:
#ifdef _WIN32
    using Native = std::wstring;
#else
    using Native = std::string;  // UTF-8 bytes
#endif
    // A null pointer gives no path.
    static std::optional<Path> FromWide(const hk_wchar* text);
    static std::optional<Path> FromNarrow(const char* text);
    static Path FromNative(Native native) {
        return Path(std::move(native));
    }

    const Native& native() const {
        return native_;
    }
    // The path as 8-bit text: the code page on Windows, UTF-8 elsewhere.
    std::string Narrow() const;
    // The path as the exports' wide text.
    std::basic_string<hk_wchar> Wide() const;
    bool empty() const {
        return native_.empty();
    }

  private:
    explicit Path(Native native) : native_(std::move(native)) {}
    Native native_;
};

enum class Access {
    Read,        // existing file, read only
    Update,      // existing file, read and write
    OpenAlways,  // read and write, created when missing, content kept
    Create,      // read and write, created or emptied
};

struct FileId {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};

// An open file; every open shares reading only. Positions are explicit in each call.
class File {
  public:
    File() = default;
    static std::optional<File> Open(const Path& path, Access access);
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { Close(); }

    std::optional<uint64_t> Size() const;
    // Bytes read; fewer than asked only at the end of the file or on an error.
    size_t ReadAt(uint64_t position, void* data, size_t length) const;
    bool WriteAt(uint64_t position, const void* data, size_t length);
    bool Resize(uint64_t size);
    std::optional<FileId> Id() const;
    void Close();
    Handle handle() const { return handle_; }

  private:
    explicit File(Handle handle) : handle_(handle) {}
    Handle handle_ = kNoHandle;
};

// A mapping of a file; it outlives the file object it was made from. A writable mapping larger
// than the file extends the file. A mapping of size 0 cannot be made.
class Mapping {
  public:
    Mapping() = default;
    static std::optional<Mapping> Create(const File& file, uint64_t size, bool writable);
    Mapping(Mapping&& other) noexcept;
    Mapping& operator=(Mapping&& other) noexcept;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() { Close(); }

    uint64_t size() const { return size_; }
    bool writable() const { return writable_; }
    // Whether a view of length bytes at offset can be made: an open mapping, an offset on the
    // granularity, length > 0 and the whole window inside the mapping.
    bool CanView(uint64_t offset, size_t length) const;
    void Close();
    Handle handle() const { return handle_; }

  private:
    Mapping(Handle handle, uint64_t size, bool writable)
        : handle_(handle), size_(size), writable_(writable) {}
    Handle handle_ = kNoHandle;
    uint64_t size_ = 0;
    bool writable_ = false;
};

// One mapped window of a mapping; offset is a multiple of kMapGranularity, length > 0.
class View {
  public:
    View() = default;
    static std::optional<View> Map(const Mapping& mapping, uint64_t offset, size_t length);
    View(View&& other) noexcept;
    View& operator=(View&& other) noexcept;
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    ~View() { Unmap(); }

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool Flush();
    void Unmap();

  private:
    View(uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// A plug-in library, freed when the object goes.
class Library {
  public:
    Library() = default;
    static std::optional<Library> Load(const Path& path);
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() { Free(); }

    void* Symbol(const char* name) const;
    void Free();

  private:
    explicit Library(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

void PostProgress(void* window, unsigned percent);
bool RemoveFile(const Path& path);
// A fresh, empty file in the system's temporary directory.
std::optional<Path> CreateTempFile();

}  // namespace hk::sys
