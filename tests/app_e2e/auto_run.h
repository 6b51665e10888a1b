// AUTO run by the control program from a stored project, the PC answering its data requests
// from the project's buffer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board_fixture.h"

namespace e2e {

// Command 4 (AUTO) on a board in remote mode with the project selected. Each data request is
// answered from buffer, from the address record 131 named and on from the request before, with
// 0xFF past the buffer's end, until AUTO's end ("128/2/0"). Returns the labels of the
// operations' ends ("128/2/<label>") in order; nullopt, with a test failure, when the run
// fails (record 129), the PC's data is not taken, or no record comes within 20 s.
std::optional<std::vector<std::string>> RunAuto(Board& board, const Bytes& buffer);

}  // namespace e2e
