#include "front_panel.h"

#include <sched.h>
#include <time.h>

#include <cstring>

namespace sim {
namespace {

int64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class KeyLock {
  public:
    explicit KeyLock(KeyState& key) : key_(key) {
        while (key_.lock.exchange(1, std::memory_order_acquire)) sched_yield();
    }
    ~KeyLock() { key_.lock.store(0, std::memory_order_release); }

  private:
    KeyState& key_;
};

void Clear(LcdState& lcd) {
    memset(lcd.ddram, ' ', sizeof lcd.ddram);
    lcd.address = 0;
    lcd.increment = 1;
}

void Put(LcdState& lcd, uint8_t c) {
    lcd.ddram[lcd.address & 0x7F] = c;
    lcd.address = static_cast<uint8_t>((lcd.address + (lcd.increment ? 1 : 0x7F)) & 0x7F);
    ++lcd.writes;
}

}  // namespace

void LcdInstruction(LcdState& lcd, uint8_t in) {
    if (in & 0x80) {
        lcd.address = in & 0x7F;
    } else if (in & 0x40) {
        // CGRAM address: custom characters are not modelled.
    } else if (in & 0x20) {
        // Function set: the bus width and line count are fixed on this board.
    } else if (in & 0x10) {
        if (!(in & 0x08))  // cursor move
            lcd.address = static_cast<uint8_t>((lcd.address + ((in & 0x04) ? 1 : 0x7F)) & 0x7F);
    } else if (in & 0x08) {
        lcd.displayOn = (in >> 2) & 1;
        lcd.cursorOn = (in >> 1) & 1;
        lcd.blinkOn = in & 1;
    } else if (in & 0x04) {
        lcd.increment = (in >> 1) & 1;
        lcd.shift = in & 1;
    } else if (in & 0x02) {
        lcd.address = 0;
    } else if (in & 0x01) {
        Clear(lcd);
    }
}

int LcdControl(LcdState& lcd, unsigned long code, unsigned long arg) {
    switch (code) {
        case 1:
            Clear(lcd);
            return 0;
        case 2:
            lcd.address = static_cast<uint8_t>(arg & 0x7F);
            return 0;
        case 4:
            Put(lcd, static_cast<uint8_t>(arg));
            return 0;
        case 5:
            LcdInstruction(lcd, static_cast<uint8_t>(arg));
            return 0;
        default:
            return -1;
    }
}

std::array<std::string, kLcdLines> LcdLines(const LcdState& lcd) {
    std::array<std::string, kLcdLines> lines;
    for (int l = 0; l < kLcdLines; ++l) {
        for (int c = 0; c < kLcdColumns; ++c) {
            uint8_t ch = lcd.displayOn ? lcd.ddram[kLcdLineStart[l] + c] : ' ';
            lines[l] += (ch >= 0x20 && ch < 0x7F) ? static_cast<char>(ch) : ' ';
        }
    }
    return lines;
}

int KeyRead(KeyState& key) {
    KeyLock guard(key);
    ++key.reads;
    if (key.releaseDue) {
        key.releaseDue = 0;
        return kNoKey;
    }
    if (key.queueHead != key.queueTail) {
        int code = key.queue[key.queueHead % sizeof key.queue];
        ++key.queueHead;
        key.releaseDue = 1;
        return code;
    }
    if (key.heldCode != kNoKey && MonotonicMs() < key.heldUntilMs) return key.heldCode;
    return kNoKey;
}

bool KeyQueue(KeyState& key, int code) {
    KeyLock guard(key);
    if (key.queueTail - key.queueHead >= sizeof key.queue) return false;
    key.queue[key.queueTail % sizeof key.queue] = static_cast<uint8_t>(code);
    ++key.queueTail;
    return true;
}

size_t KeysQueued(KeyState& key) {
    KeyLock guard(key);
    return key.queueTail - key.queueHead;
}

void KeyHold(KeyState& key, int code, int holdMs) {
    KeyLock guard(key);
    key.heldCode = static_cast<uint8_t>(holdMs > 0 ? code : kNoKey);
    key.heldUntilMs = MonotonicMs() + holdMs;
}

}  // namespace sim
