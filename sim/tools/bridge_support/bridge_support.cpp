#include "bridge_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bridge {

void Die(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

std::span<uint8_t> MapStore(const std::string& path, size_t bytes) {
    if (path.empty()) {
        static std::vector<uint8_t> memory;
        memory.assign(bytes, 0);
        return memory;
    }
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) Die(path);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) Die("mmap " + path);
    close(fd);
    return {static_cast<uint8_t*>(p), bytes};
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace bridge
