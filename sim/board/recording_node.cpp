// The nodes whose drivers other models provide: until one registers, every call is recorded
// in "$ROOT/.board/nodes.log" ("/dev/spi ioctl 2 24") and answered neutrally (reads give 0
// bytes, writes take everything, control codes return 0).
#include <cstdio>

#include "registry.h"
#include "sandbox.h"
#include "sim.h"

namespace sim {
namespace {

class RecordingNode final : public NodeModel {
  public:
    explicit RecordingNode(std::string path) : path_(std::move(path)) {}
    ssize_t Read(void*, size_t count) override {
        Log("read " + std::to_string(count));
        return 0;
    }
    ssize_t Write(const void* buf, size_t count) override {
        std::string line = "write " + std::to_string(count);
        const auto* bytes = static_cast<const uint8_t*>(buf);
        for (size_t i = 0; i < count && i < 64; ++i) {
            char hex[4];
            snprintf(hex, sizeof hex, " %02x", bytes[i]);
            line += hex;
        }
        Log(line);
        return static_cast<ssize_t>(count);
    }
    int Ioctl(unsigned long code, unsigned long arg) override {
        Log("ioctl " + std::to_string(code) + " " + std::to_string(arg));
        return 0;
    }
    int Fcntl(int cmd, long arg) override {
        Log("fcntl " + std::to_string(cmd) + " " + std::to_string(arg));
        return 0;
    }

  private:
    void Log(const std::string& call) { AppendBoardLog("nodes.log", path_ + " " + call); }
    std::string path_;
};

bool RegisterAll() {
    for (const char* path : {"/dev/spi", "/dev/iic", "/dev/can", "/dev/Irq19", "/dev/encode",
                             "/dev/ttyS1", "/dev/seldom", "/dev/sd"})
        RegisterDefaultNode(path,
                            [p = std::string(path)] { return std::make_unique<RecordingNode>(p); });
    return true;
}
SIM_REGISTER(RegisterAll());

}  // namespace
}  // namespace sim
