// Real board: board paths are the paths; descriptors are the kernel's.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform.h"

namespace plat {

std::string HostPath(const char* boardPath) {
    return boardPath ? boardPath : "";
}
int Open(const char* boardPath, int flags, mode_t mode) {
    return open(boardPath, flags, mode);
}
ssize_t Read(int fd, void* buf, size_t count) {
    return read(fd, buf, count);
}
ssize_t Write(int fd, const void* buf, size_t count) {
    return write(fd, buf, count);
}
int Close(int fd) {
    return close(fd);
}
int Ioctl(int fd, unsigned long code, unsigned long arg) {
    return ioctl(fd, code, arg);
}
int Fcntl(int fd, int cmd, long arg) {
    return fcntl(fd, cmd, arg);
}
FILE* Fopen(const char* boardPath, const char* mode) {
    return fopen(boardPath, mode);
}
int Stat(const char* boardPath, struct stat* st) {
    return stat(boardPath, st);
}
int Unlink(const char* boardPath) {
    return unlink(boardPath);
}
int Rename(const char* from, const char* to) {
    return rename(from, to);
}
int Mkdir(const char* boardPath, mode_t mode) {
    return mkdir(boardPath, mode);
}
DIR* OpenDir(const char* boardPath) {
    return opendir(boardPath);
}
int Truncate(const char* boardPath, off_t length) {
    return truncate(boardPath, length);
}

}  // namespace plat
