#include "usb_link.h"

#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>

#include "sandbox.h"

namespace sim {
namespace {

constexpr uint32_t kUsbMagic = 0x55534231;  // "USB1"
constexpr size_t kCmdRingSize = 64 * 1024;
constexpr size_t kMsgRingSize = 256 * 1024;
constexpr size_t kDatRingSize = 8 * 1024 * 1024;

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t Deadline(int timeoutMs) {
    return timeoutMs < 0 ? -1 : MonotonicNs() + static_cast<int64_t>(timeoutMs) * 1000000;
}

struct Header {
    uint32_t magic;
    uint32_t version;
    uint64_t offsets[4];
};

constexpr size_t RingBytes(size_t capacity) {
    return sizeof(Ring) + capacity;
}

}  // namespace

// Serialises the writers (or the readers) of a ring: the board's two programs share the nodes.
// A side held by a thread that no longer exists (a killed program) is taken over.
class SideLock {
  public:
    explicit SideLock(std::atomic<uint32_t>& word) : word_(word) {
        uint32_t self = static_cast<uint32_t>(gettid());
        for (int spins = 0;; ++spins) {
            uint32_t owner = 0;
            if (word_.compare_exchange_strong(owner, self)) return;
            if (owner == self) return;  // a signal handler of the owner: let it through
            if (kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH &&
                word_.compare_exchange_strong(owner, self))
                return;
            if (spins > 100) usleep(100);
        }
    }
    ~SideLock() { word_.store(0); }
    SideLock(const SideLock&) = delete;
    SideLock& operator=(const SideLock&) = delete;

  private:
    std::atomic<uint32_t>& word_;
};

void Ring::Init(size_t capacity) {
    head_ = 0;
    tail_ = 0;
    dataSeq_ = 0;
    spaceSeq_ = 0;
    waiters_ = 0;
    writerLock_ = 0;
    readerLock_ = 0;
    closed_ = 0;
    capacity_ = capacity;
}

void Ring::SetClosed(bool closed) {
    closed_.store(closed ? 1 : 0, std::memory_order_release);
    Publish(dataSeq_);
    Publish(spaceSeq_);
}

bool Ring::Closed() const {
    return closed_.load(std::memory_order_acquire) != 0;
}

void Ring::Discard() {
    SideLock side(readerLock_);
    tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release);
    Publish(spaceSeq_);
}

void UsbLink::SetPcPresent(bool present) const {
    for (Ring* ring : {toBoardCmd, toPcMsg, toBoardDat, toPcDat}) ring->SetClosed(!present);
}

size_t Ring::Available() const {
    return head_.load(std::memory_order_acquire) - tail_.load();
}

template <typename Pred>
bool Ring::WaitFor(std::atomic<uint32_t>& seq, Pred pred, int64_t deadlineNs) {
    while (true) {
        uint32_t seen = seq.load(std::memory_order_acquire);
        if (pred()) return true;
        timespec ts{}, *timeout = nullptr;
        if (deadlineNs >= 0) {
            int64_t left = deadlineNs - MonotonicNs();
            if (left <= 0) return false;
            ts.tv_sec = left / 1000000000;
            ts.tv_nsec = left % 1000000000;
            timeout = &ts;
        }
        waiters_.fetch_add(1);
        if (!pred()) syscall(SYS_futex, &seq, FUTEX_WAIT, seen, timeout, nullptr, 0);
        waiters_.fetch_sub(1);
    }
}

void Ring::Publish(std::atomic<uint32_t>& seq) {
    seq.fetch_add(1, std::memory_order_release);
    if (waiters_.load() != 0) syscall(SYS_futex, &seq, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void Ring::CopyIn(uint64_t pos, const uint8_t* src, size_t n) {
    size_t at = pos % capacity_;
    size_t first = std::min<size_t>(n, capacity_ - at);
    memcpy(Data() + at, src, first);
    memcpy(Data(), src + first, n - first);
}

void Ring::CopyOut(uint64_t pos, uint8_t* dst, size_t n) {
    size_t at = pos % capacity_;
    size_t first = std::min<size_t>(n, capacity_ - at);
    memcpy(dst, Data() + at, first);
    memcpy(dst + first, Data(), n - first);
}

size_t Ring::Push(const uint8_t* src, size_t want, size_t need, int64_t deadlineNs) {
    uint64_t head = head_.load(std::memory_order_relaxed);
    auto room = [&] { return capacity_ - (head - tail_.load(std::memory_order_acquire)); };
    if (!WaitFor(
            spaceSeq_, [&] { return room() >= need || Closed(); }, deadlineNs))
        return 0;
    if (room() < need) return 0;
    size_t n = std::min<uint64_t>(room(), want);
    CopyIn(head, src, n);
    head_.store(head + n, std::memory_order_release);
    Publish(dataSeq_);
    return n;
}

size_t Ring::Pull(uint8_t* dst, size_t want, size_t need, int64_t deadlineNs) {
    uint64_t tail = tail_.load(std::memory_order_relaxed);
    auto held = [&] { return head_.load(std::memory_order_acquire) - tail; };
    if (!WaitFor(
            dataSeq_, [&] { return held() >= need || Closed(); }, deadlineNs))
        return 0;
    if (held() < need) return 0;
    size_t n = std::min<uint64_t>(held(), want);
    CopyOut(tail, dst, n);
    tail_.store(tail + n, std::memory_order_release);
    Publish(spaceSeq_);
    return n;
}

size_t Ring::Write(const void* src, size_t count, int timeoutMs) {
    const auto* from = static_cast<const uint8_t*>(src);
    SideLock side(writerLock_);
    int64_t deadline = Deadline(timeoutMs);
    size_t done = 0;
    while (done < count) {
        size_t n = Push(from + done, count - done, 1, deadline);
        if (n == 0) break;
        done += n;
    }
    return done;
}

size_t Ring::Read(void* dst, size_t count, int timeoutMs) {
    auto* to = static_cast<uint8_t*>(dst);
    SideLock side(readerLock_);
    int64_t deadline = Deadline(timeoutMs);
    size_t done = 0;
    while (done < count) {
        size_t n = Pull(to + done, count - done, 1, deadline);
        if (n == 0) break;
        done += n;
    }
    return done;
}

bool Ring::PutRecord(const void* src, size_t size, int timeoutMs) {
    SideLock side(writerLock_);
    return Push(static_cast<const uint8_t*>(src), size, size, Deadline(timeoutMs)) == size;
}

bool Ring::TakeRecord(void* dst, size_t size, int timeoutMs) {
    SideLock side(readerLock_);
    return Pull(static_cast<uint8_t*>(dst), size, size, Deadline(timeoutMs)) == size;
}

UsbLink AttachUsb(const std::string& root) {
    static std::mutex lock;
    static std::map<std::string, UsbLink> links;
    std::lock_guard guard(lock);
    if (auto it = links.find(root); it != links.end()) return it->second;
    const size_t sizes[4] = {kCmdRingSize, kMsgRingSize, kDatRingSize, kDatRingSize};
    size_t offsets[4];
    size_t total = 4096;
    for (int i = 0; i < 4; ++i) {
        offsets[i] = total;
        total += (RingBytes(sizes[i]) + 4095) / 4096 * 4096;
    }
    auto bytes = MapFileShared(BoardDir(root) + "/usb", total, 0, [&](std::span<uint8_t> b, bool) {
        auto* h = reinterpret_cast<Header*>(b.data());
        if (h->magic == kUsbMagic) return;
        for (int i = 0; i < 4; ++i) {
            h->offsets[i] = offsets[i];
            reinterpret_cast<Ring*>(b.data() + offsets[i])->Init(sizes[i]);
        }
        h->version = 1;
        h->magic = kUsbMagic;
    });
    auto ring = [&](int i) { return reinterpret_cast<Ring*>(bytes.data() + offsets[i]); };
    UsbLink link{ring(0), ring(1), ring(2), ring(3)};
    links[root] = link;
    return link;
}

}  // namespace sim
