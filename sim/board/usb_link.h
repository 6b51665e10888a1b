// The USB link between the board and the PC: one shared file "$ROOT/.board/usb" with four
// single-producer rings (commands to the board, records to the PC, data each way). Rings
// move bytes with memcpy and wait on futexes only when empty or full.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

constexpr size_t kCmdRecordSize = 32;
constexpr size_t kMsgRecordSize = 48;

class Ring {
  public:
    // Whole-count transfers: they move count bytes, waiting while the ring is full (write) or
    // short of data (read), and return what was moved before timeoutMs (< 0: no limit).
    // Signals do not end a wait.
    size_t Write(const void* src, size_t count, int timeoutMs);
    size_t Read(void* dst, size_t count, int timeoutMs);
    // One record of size bytes put in or taken out as a whole: false when there is no room
    // or no record within timeoutMs (0: do not wait).
    bool PutRecord(const void* src, size_t size, int timeoutMs);
    bool TakeRecord(void* dst, size_t size, int timeoutMs);
    size_t Available() const;

    // The cable: while a ring is closed, a transfer that is short of data (read) or room
    // (write) ends at once with what it moved, and a record that is not there whole is not
    // taken. Closing wakes every waiter; opening lets transfers wait again.
    void SetClosed(bool closed);
    bool Closed() const;
    // The reader's side drops every byte held (the driver's queue of a broken transfer).
    void Discard();

    void Init(size_t capacity);

  private:
    // Waits until pred holds or the deadline passes; false on timeout.
    template <typename Pred>
    bool WaitFor(std::atomic<uint32_t>& seq, Pred pred, int64_t deadlineNs);
    void Publish(std::atomic<uint32_t>& seq);
    // One step of a transfer: waits until need bytes of room (push) or of data (pull) are
    // there, then moves as many of want as there are; 0 when the deadline passed first.
    size_t Push(const uint8_t* src, size_t want, size_t need, int64_t deadlineNs);
    size_t Pull(uint8_t* dst, size_t want, size_t need, int64_t deadlineNs);
    // n bytes into or out of the ring at stream position pos, wrapping at the buffer's end.
    void CopyIn(uint64_t pos, const uint8_t* src, size_t n);
    void CopyOut(uint64_t pos, uint8_t* dst, size_t n);
    friend class SideLock;
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }

    std::atomic<uint64_t> head_;  // bytes written, ever
    std::atomic<uint64_t> tail_;  // bytes read, ever
    std::atomic<uint32_t> dataSeq_;
    std::atomic<uint32_t> spaceSeq_;
    std::atomic<uint32_t> waiters_;
    std::atomic<uint32_t> writerLock_;  // thread id of the side's owner, 0 free
    std::atomic<uint32_t> readerLock_;
    std::atomic<uint32_t> closed_;
    uint64_t capacity_;
    uint64_t reserved_[2];
};

struct UsbLink {
    Ring* toBoardCmd;
    Ring* toPcMsg;
    Ring* toBoardDat;
    Ring* toPcDat;

    // The PC going away (the cable pulled, the host gone) and coming back: closes or opens
    // all four rings.
    void SetPcPresent(bool present) const;
};

// The link of the sandbox at root (mapped once per process and root).
UsbLink AttachUsb(const std::string& root);

}  // namespace sim
