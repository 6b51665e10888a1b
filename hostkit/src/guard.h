// The exports' last line of defence: an exception (no memory for a work buffer) never
// reaches the caller, whose C frames cannot take it; the export returns its failure code.
#pragma once

namespace hk {

template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

}  // namespace hk
