// Message records as a person reads them, and the data that follows some of them on the link.
#pragma once

#include <cstddef>
#include <string>

#include "pcpeer.h"

namespace pchost {

// One line: code, its name, value (with the sub-code's name for done and error) and the text,
// e.g. `128 done 2 (operation finished) "1"`.
std::string Describe(const pcpeer::MessageRecord& rec);

// Bytes the board sends on the data channel right after this record (0 for most records).
size_t FollowingBytes(const pcpeer::MessageRecord& rec);

}  // namespace pchost
