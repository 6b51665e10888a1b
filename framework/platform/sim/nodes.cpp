// Descriptors on the simulated board. A device node opens only when its entry was made (the
// shell's mknod) and a driver model is registered for it; "/dev/mem" is always there, as the
// kernel provides it. The descriptor is a real one (of the node's entry, read-only), so it
// can be inherited and closed like any other; a table maps it to its model.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <mutex>

#include "platform.h"
#include "registry.h"
#include "sandbox.h"
#include "sim.h"
#include "sim_backend.h"

namespace sim {
ssize_t NodeModel::Read(void*, size_t) {
    return 0;
}
ssize_t NodeModel::Write(const void*, size_t count) {
    return static_cast<ssize_t>(count);
}
int NodeModel::Ioctl(unsigned long, unsigned long) {
    return 0;
}
int NodeModel::Fcntl(int, long) {
    return 0;
}
}  // namespace sim

namespace plat {
namespace {

constexpr int kMaxFds = 1024;

struct NodeTable {
    std::mutex lock;
    std::array<std::unique_ptr<sim::NodeModel>, kMaxFds> models;
    std::array<bool, kMaxFds> isMem{};
    std::array<ino_t, kMaxFds> inode{};  // of the descriptor's file when it was opened
    std::array<dev_t, kMaxFds> device{};
};

NodeTable& Nodes() {
    static NodeTable* t = new NodeTable;  // descriptors may be used from exit handlers
    return *t;
}

// The model of a node descriptor. A descriptor closed behind the seam's back (close() instead
// of plat::Close) and reused for another file is no node any more: its entry is dropped.
sim::NodeModel* ModelOf(int fd) {
    if (fd < 0 || fd >= kMaxFds) return nullptr;
    NodeTable& t = Nodes();
    sim::NodeModel* model = t.models[fd].get();
    if (!model) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_ino == t.inode[fd] && st.st_dev == t.device[fd]) return model;
    std::lock_guard guard(t.lock);
    t.models[fd].reset();
    t.isMem[fd] = false;
    return nullptr;
}

int OpenNode(const std::string& node, const std::string& host, int flags) {
    bool isMem = node == "/dev/mem";
    struct stat st {};
    bool made = stat(host.c_str(), &st) == 0;
    if (!made && !isMem) {
        errno = ENOENT;
        return -1;
    }
    const sim::NodeFactory* factory = sim::FindNode(node);
    if (!factory && !isMem) {
        errno = ENXIO;
        return -1;
    }
    int fd = open(made ? host.c_str() : "/dev/null", O_RDONLY | (flags & O_CLOEXEC));
    if (fd < 0) return -1;
    if (fd >= kMaxFds) {
        close(fd);
        errno = EMFILE;
        return -1;
    }
    std::unique_ptr<sim::NodeModel> model =
        factory ? (*factory)() : std::make_unique<sim::NodeModel>();
    struct stat opened {};
    fstat(fd, &opened);
    NodeTable& t = Nodes();
    std::lock_guard guard(t.lock);
    t.models[fd] = std::move(model);
    t.isMem[fd] = isMem;
    t.inode[fd] = opened.st_ino;
    t.device[fd] = opened.st_dev;
    return fd;
}

}  // namespace

namespace simbackend {
bool IsMemFd(int fd) {
    return fd >= 0 && fd < kMaxFds && Nodes().isMem[fd];
}
}  // namespace simbackend

int Open(const char* boardPath, int flags, mode_t mode) {
    std::string host = simbackend::SandboxPath(boardPath);
    if (host.empty()) return -1;
    std::string node = sim::NormalizeBoardPath(boardPath);
    if (node.rfind("/dev/", 0) == 0) return OpenNode(node, host, flags);
    return open(host.c_str(), flags, mode);
}

ssize_t Read(int fd, void* buf, size_t count) {
    if (sim::NodeModel* m = ModelOf(fd)) return m->Read(buf, count);
    return read(fd, buf, count);
}

ssize_t Write(int fd, const void* buf, size_t count) {
    if (sim::NodeModel* m = ModelOf(fd)) return m->Write(buf, count);
    return write(fd, buf, count);
}

int Close(int fd) {
    simbackend::CloseRawPeer(fd);
    if (fd >= 0 && fd < kMaxFds) {
        NodeTable& t = Nodes();
        std::unique_ptr<sim::NodeModel> model;
        {
            std::lock_guard guard(t.lock);
            model = std::move(t.models[fd]);
            t.isMem[fd] = false;
        }
    }
    return close(fd);
}

int Ioctl(int fd, unsigned long code, unsigned long arg) {
    if (sim::NodeModel* m = ModelOf(fd)) return m->Ioctl(code, arg);
    return ioctl(fd, code, arg);
}

int Fcntl(int fd, int cmd, long arg) {
    sim::NodeModel* m = ModelOf(fd);
    // Close-on-exec belongs to the descriptor itself; the rest (owner, O_ASYNC) to the driver.
    if (!m || cmd == F_GETFD || cmd == F_SETFD) return fcntl(fd, cmd, arg);
    return m->Fcntl(cmd, arg);
}

}  // namespace plat
