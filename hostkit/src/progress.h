// Progress of one operation: posts a percent only when it rises, and a final 0.
#pragma once

#include <cstdint>

#include "win32/platform.h"

namespace hk {

class Progress {
  public:
    explicit Progress(void* window) : window_(window) {}

    void Report(uint64_t position, uint64_t total) {
        unsigned percent = Percent(position, total);
        if (percent > highest_) {
            highest_ = percent;
            sys::PostProgress(window_, percent);
        }
    }
    void ReportAlways(uint64_t position, uint64_t total) {
        sys::PostProgress(window_, Percent(position, total));
    }
    void Finish() { sys::PostProgress(window_, 0); }

  private:
    static unsigned Percent(uint64_t position, uint64_t total) {
        if (total == 0) return 0;
        if (position <= UINT64_MAX / 100) return static_cast<unsigned>(position * 100 / total);
        return static_cast<unsigned>(position / (total / 100 ? total / 100 : 1));
    }

    void* window_;
    unsigned highest_ = 0;
};

}  // namespace hk
