// A serprog programmer with one chip model on its bus: the SPI NOR model, or with --model
// dataflash the DataFlash model. The array lives in a file (kept between flashrom calls); the
// non-volatile registers live as long as the server. Each connection is a fresh power-up of the
// chip. Time is virtual: SPI bytes cost their bit time at the set clock, and the programmer's
// delays advance the clock instead of sleeping.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dataflash/chip.h"
#include "spinor/chip.h"

namespace {

constexpr uint8_t kAck = 0x06, kNak = 0x15;

enum : uint8_t {
    kNop = 0x00,
    kQueryIface = 0x01,
    kQueryCmdMap = 0x02,
    kQueryName = 0x03,
    kQuerySerBuf = 0x04,
    kQueryBusType = 0x05,
    kQueryOpBuf = 0x07,
    kQueryWriteMax = 0x08,
    kOpInit = 0x0B,
    kOpDelay = 0x0E,
    kOpExec = 0x0F,
    kSyncNop = 0x10,
    kQueryReadMax = 0x11,
    kSetBusType = 0x12,
    kSpiOp = 0x13,
    kSetSpiFreq = 0x14,
    kSetPinState = 0x15,
};
constexpr uint8_t kSupported[] = {
    kNop,          kQueryIface,    kQueryCmdMap, kQueryName,  kQuerySerBuf, kQueryBusType,
    kQueryOpBuf,   kQueryWriteMax, kOpInit,      kOpDelay,    kOpExec,      kSyncNop,
    kQueryReadMax, kSetBusType,    kSpiOp,       kSetSpiFreq, kSetPinState};
constexpr uint32_t kBusSpi = 0x08;
constexpr uint32_t kMaxLength = 0x10000;
constexpr uint64_t kOpOverheadNs = 1000;

// The chip on the bus, whichever model it is, with its array and registers.
struct BusChip {
    virtual ~BusChip() = default;
    virtual void PowerUp() = 0;
    virtual void PowerDown() = 0;
    virtual void Select() = 0;
    virtual uint8_t Transfer(uint8_t mosi) = 0;
    virtual void Deselect() = 0;
};

template <typename Chip>
struct ChipOnBus : BusChip {
    void PowerUp() override { chip().PowerUp(); }
    void PowerDown() override { chip().PowerDown(); }
    void Select() override { chip().Select(); }
    uint8_t Transfer(uint8_t mosi) override { return chip().Transfer(mosi); }
    void Deselect() override { chip().Deselect(); }
    virtual Chip& chip() = 0;
};

struct SpiNorOnBus final : ChipOnBus<spinor::Chip> {
    SpiNorOnBus(const spinor::Preset& p, std::span<uint8_t> array, spinor::Chip::Clock clock)
        : nor(p, array, nv, std::move(clock)) {}
    spinor::Chip& chip() override { return nor; }
    spinor::NvRegisters nv{};
    spinor::Chip nor;
};

struct DataFlashOnBus final : ChipOnBus<dataflash::Chip> {
    DataFlashOnBus(const dataflash::Preset& p, std::span<uint8_t> array,
                   dataflash::Chip::Clock clock)
        : flash(p, array, nv, counters, std::move(clock)) {}
    dataflash::Chip& chip() override { return flash; }
    dataflash::NvRegisters nv{};
    dataflash::Counters counters{};
    dataflash::Chip flash;
};

class Connection {
  public:
    Connection(int fd, BusChip& chip, uint64_t& now) : fd_(fd), chip_(chip), now_(now) {}

    void Serve() {
        chip_.PowerUp();
        uint8_t cmd = 0;
        while (ReadAll(&cmd, 1)) {
            if (!Handle(cmd)) break;
            Flush();
        }
        chip_.PowerDown();
    }

  private:
    bool Handle(uint8_t cmd) {
        switch (cmd) {
            case kNop:
            case kOpInit:
            case kOpExec:
                return Reply({kAck});
            case kSyncNop:
                return Reply({kNak, kAck});
            case kQueryIface:
                return Reply({kAck, 0x01, 0x00});
            case kQueryCmdMap: {
                std::vector<uint8_t> out(33, 0);
                out[0] = kAck;
                for (uint8_t c : kSupported) out[1 + c / 8] |= static_cast<uint8_t>(1 << (c % 8));
                return Reply(out);
            }
            case kQueryName: {
                std::vector<uint8_t> out(17, 0);
                out[0] = kAck;
                std::memcpy(&out[1], "spinor-model", 12);
                return Reply(out);
            }
            case kQuerySerBuf:
            case kQueryOpBuf:
                return Reply({kAck, 0xFF, 0xFF});
            case kQueryBusType:
                return Reply({kAck, kBusSpi});
            case kQueryWriteMax:
            case kQueryReadMax:
                return Reply(Le(kMaxLength, 3, kAck));
            case kSetBusType: {
                uint8_t bus = 0;
                if (!ReadAll(&bus, 1)) return false;
                return Reply({(bus & kBusSpi) ? kAck : kNak});
            }
            case kSetPinState: {
                uint8_t state = 0;
                return ReadAll(&state, 1) && Reply({kAck});
            }
            case kOpDelay: {
                uint8_t b[4];
                if (!ReadAll(b, 4)) return false;
                now_ += 1000ull * (b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
                return Reply({kAck});
            }
            case kSetSpiFreq: {
                uint8_t b[4];
                if (!ReadAll(b, 4)) return false;
                const uint32_t f = b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
                if (f == 0) return Reply({kNak});
                hz_ = f;
                return Reply(Le(hz_, 4, kAck));
            }
            case kSpiOp:
                return SpiOp();
            default:
                return Reply({kNak});
        }
    }

    bool SpiOp() {
        uint8_t head[6];
        if (!ReadAll(head, 6)) return false;
        const uint32_t slen = head[0] | head[1] << 8 | head[2] << 16;
        const uint32_t rlen = head[3] | head[4] << 8 | head[5] << 16;
        std::vector<uint8_t> sent(slen);
        if (slen && !ReadAll(sent.data(), slen)) return false;
        if (slen > kMaxLength || rlen > kMaxLength) return Reply({kNak});
        std::vector<uint8_t> out;
        out.reserve(rlen + 1);
        out.push_back(kAck);
        chip_.Select();
        for (uint8_t b : sent) chip_.Transfer(b);
        for (uint32_t i = 0; i < rlen; ++i) out.push_back(chip_.Transfer(0xFF));
        chip_.Deselect();
        now_ += kOpOverheadNs + (uint64_t{slen} + rlen) * 8 * 1'000'000'000ull / hz_;
        return Reply(out);
    }

    static std::vector<uint8_t> Le(uint32_t v, int n, uint8_t first) {
        std::vector<uint8_t> out{first};
        for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return out;
    }
    bool Reply(const std::vector<uint8_t>& bytes) {
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        return true;
    }
    // Replies go out once no further command is already waiting, so that a streamed batch
    // costs one write.
    void Flush() {
        uint8_t probe;
        if (inPos_ < inLen_ || recv(fd_, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 1) return;
        size_t done = 0;
        while (done < pending_.size()) {
            const ssize_t n = send(fd_, pending_.data() + done, pending_.size() - done, 0);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        pending_.clear();
    }
    bool ReadAll(uint8_t* out, size_t count) {
        while (count) {
            if (inPos_ == inLen_) {
                if (!pending_.empty()) {
                    inPos_ = inLen_ = 0;
                    Flush();
                }
                const ssize_t n = recv(fd_, in_.data(), in_.size(), 0);
                if (n <= 0) return false;
                inPos_ = 0;
                inLen_ = static_cast<size_t>(n);
            }
            const size_t take = std::min(count, inLen_ - inPos_);
            std::memcpy(out, in_.data() + inPos_, take);
            inPos_ += take;
            out += take;
            count -= take;
        }
        return true;
    }

    int fd_;
    BusChip& chip_;
    uint64_t& now_;
    uint32_t hz_ = 12'000'000;
    std::array<uint8_t, 65536> in_{};
    size_t inPos_ = 0, inLen_ = 0;
    std::vector<uint8_t> pending_;
};

std::span<uint8_t> MapArray(const std::string& path, size_t size) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) return {};
    struct stat st {};
    fstat(fd, &st);
    const bool fresh = static_cast<size_t>(st.st_size) != size;
    if (fresh && ftruncate(fd, static_cast<off_t>(size)) != 0) return {};
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) return {};
    auto* bytes = static_cast<uint8_t*>(p);
    if (fresh) std::memset(bytes, 0xFF, size);
    return {bytes, size};
}

int Usage() {
    std::fprintf(stderr,
                 "usage: spinor_serprog [--model spinor|dataflash] --preset NAME --array FILE "
                 "[--address 127.x.y.z] [--port N]\n");
    return 2;
}

// The model's chip on an array of size bytes in the file; nullptr for a model or preset not
// known.
std::unique_ptr<BusChip> MakeChip(const std::string& model, const std::string& presetName,
                                  std::span<uint8_t> (*map)(size_t size), uint64_t& now) {
    const auto clock = [&now] { return now; };
    if (model == "spinor") {
        const spinor::Preset* p = spinor::FindPreset(presetName);
        const std::span<uint8_t> array = p ? map(p->size) : std::span<uint8_t>{};
        if (array.empty()) return nullptr;
        return std::make_unique<SpiNorOnBus>(*p, array, clock);
    }
    if (model == "dataflash") {
        const dataflash::Preset* p = dataflash::FindPreset(presetName);
        const std::span<uint8_t> array = p ? map(dataflash::ArrayBytes(*p)) : std::span<uint8_t>{};
        if (array.empty()) return nullptr;
        return std::make_unique<DataFlashOnBus>(*p, array, clock);
    }
    return nullptr;
}

std::string arrayPath;
std::span<uint8_t> mappedArray;

// The array file mapped, made of size bytes of 0xFF when new or of another size.
std::span<uint8_t> MapArrayFile(size_t size) {
    mappedArray = MapArray(arrayPath, size);
    if (mappedArray.empty()) std::perror(arrayPath.c_str());
    return mappedArray;
}

}  // namespace

int main(int argc, char** argv) {
    std::string model = "spinor", presetName, address = "127.0.0.1";
    int port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--model")
            model = argv[i + 1];
        else if (key == "--preset")
            presetName = argv[i + 1];
        else if (key == "--array")
            arrayPath = argv[i + 1];
        else if (key == "--address")
            address = argv[i + 1];
        else if (key == "--port")
            port = std::atoi(argv[i + 1]);
        else
            return Usage();
    }
    if (arrayPath.empty()) return Usage();
    uint64_t now = 0;
    const std::unique_ptr<BusChip> chip = MakeChip(model, presetName, MapArrayFile, now);
    if (!chip) return Usage();

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Loopback only: the bridge is for tools on this machine.
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
        (ntohl(addr.sin_addr.s_addr) >> 24) != 127) {
        return Usage();
    }
    addr.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof addr;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("serprog socket");
        return 1;
    }
    std::printf("port %d\n", ntohs(addr.sin_port));
    std::fflush(stdout);
    for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Connection(fd, *chip, now).Serve();
        msync(mappedArray.data(), mappedArray.size(), MS_SYNC);
        close(fd);
    }
}
