// The seam between the board programs and the platform.
//
// Every contact of the system's own code with the operating system and the hardware goes
// through these calls: board paths, device nodes and their control codes, the register
// windows, shell commands, busy waits and sleeps, process start and the LAN board's raw socket
// and interface address.
// Two backends implement them: board/ (the real ARM board: paths as they stand, open/ioctl,
// mmap of "/dev/mem", system(), calibrated busy loops) and sim/ (a sandbox directory in place
// of "/", peripheral models behind the windows and nodes, a virtual clock per process).
#pragma once

#include <dirent.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace plat {

// ---- Files and device nodes -------------------------------------------------------------
// Paths are board paths ("/tmp/par", "/dev/usbcmd", "/tmp/mmc/x.prj"). Descriptors returned by
// Open may belong to a device node; use the calls below (not the raw system calls) for read,
// write, close, ioctl and fcntl on them. Seek, fstat, ftruncate and fsync work directly on
// descriptors of ordinary files.

// The path as the running platform sees it (on the simulated board: inside the sandbox, with
// names under "/tmp/mmc" matched case-insensitively as on the FAT card).
std::string HostPath(const char* boardPath);

int Open(const char* boardPath, int flags, mode_t mode = 0666);
ssize_t Read(int fd, void* buf, size_t count);
ssize_t Write(int fd, const void* buf, size_t count);
int Close(int fd);
int Ioctl(int fd, unsigned long code, unsigned long arg);
int Fcntl(int fd, int cmd, long arg = 0);

FILE* Fopen(const char* boardPath, const char* mode);
int Stat(const char* boardPath, struct stat* st);
int Unlink(const char* boardPath);
int Rename(const char* from, const char* to);
int Mkdir(const char* boardPath, mode_t mode = 0755);
DIR* OpenDir(const char* boardPath);
int Truncate(const char* boardPath, off_t length);

// ---- Register windows -------------------------------------------------------------------
// A physical window mapped from "/dev/mem". On the real board an accessor is one volatile
// load or store; on the simulated board a window is either plain shared memory (the data
// buffer) or owned by a peripheral model, so that a write can be a strobe and a read can
// sample a target's line.
class RegWindow {
  public:
    RegWindow() = default;
    RegWindow(uint8_t* memory, int modelId, uint32_t physBase, uint32_t size)
        : mem_(memory), model_(modelId), phys_(physBase), size_(size) {}

    explicit operator bool() const { return mem_ != nullptr || model_ >= 0; }
    uint32_t Base() const { return phys_; }
    uint32_t Size() const { return size_; }
    // Plain memory behind the window (the data buffer), or nullptr for a model's window.
    uint8_t* Data() const { return mem_; }

    uint8_t Read8(uint32_t off) const { return static_cast<uint8_t>(Read(off, 1)); }
    uint16_t Read16(uint32_t off) const { return static_cast<uint16_t>(Read(off, 2)); }
    uint32_t Read32(uint32_t off) const { return Read(off, 4); }
    void Write8(uint32_t off, uint8_t v) const { Write(off, v, 1); }
    void Write16(uint32_t off, uint16_t v) const { Write(off, v, 2); }
    void Write32(uint32_t off, uint32_t v) const { Write(off, v, 4); }

  private:
    inline uint32_t Read(uint32_t off, int width) const;
    inline void Write(uint32_t off, uint32_t v, int width) const;

    uint8_t* mem_ = nullptr;
    int model_ = -1;
    uint32_t phys_ = 0;
    uint32_t size_ = 0;
};

// Maps size bytes at physical address phys through the open "/dev/mem" descriptor memFd.
// An empty window (operator bool false) on failure.
RegWindow MapWindow(int memFd, uint32_t phys, uint32_t size);

// ---- Time -------------------------------------------------------------------------------
// One unit of the calibrated busy wait (the delay loop's pass of 11 counting steps).
void BusyUnits(long units);
// Empty loop steps (the short fixed waits of the LCD and FPGA code).
void SpinSteps(long steps);
// A monotonic clock in microseconds for time-outs of polling loops (on the simulated board the
// process's virtual clock).
uint64_t MonotonicUs();
// User-interface pauses.
unsigned Sleep(unsigned seconds);
int Usleep(useconds_t microseconds);

// ---- Processes and shell ----------------------------------------------------------------
// Runs one of the board's shell commands ("mknod ...", "mount -t vfat ...", "chmod 755
// /tmp/algo", "cp -r ...", "rm -r ...", "ifconfig ...", "sync", "reboot"); the result of system().
int System(const char* command);
// execv of a board path (the child "/tmp/algo" or a player program); returns only on failure.
int Execv(const char* boardPath, char* const argv[]);

// ---- Network (the LAN board) ------------------------------------------------------------
// The raw IPv4 socket of a protocol the protocol table names ("icmp"), non-blocking, with a
// receive buffer of receiveBuffer bytes: its descriptor (closed with Close); kNoProtocol when
// the table does not name the protocol; -1 with errno when the socket cannot be made.
constexpr int kNoProtocol = -2;
int OpenRawSocket(const char* protocol, int receiveBuffer);
// Sends one datagram of the socket's protocol to an IPv4 address (the kernel adds the IP
// header); the bytes sent, or -1 with errno.
ssize_t SendRaw(int fd, const void* packet, size_t length, in_addr to);
// Takes one received datagram with its IP header; its length, or -1 with errno (EAGAIN when
// none waits).
ssize_t ReceiveRaw(int fd, void* buffer, size_t size);
// Sets the IPv4 address of a network interface ("eth0"): SIOCSIFADDR on a temporary stream
// socket; 0, or -1 with errno when the socket or the request fails.
int SetInterfaceAddress(const char* interface, in_addr address);

}  // namespace plat

#if defined(BOARD_SIM)
#include "sim/window_access.h"
#else
#include "board/window_access.h"
#endif
