// The text form of the board description (.board/board.conf and the lines tests give):
// "key = value" lines, "#" starting a comment, blanks around key and value ignored.
#pragma once

#include <istream>
#include <map>
#include <string>

namespace sim {

// Adds the pairs of the text's lines to out; a later line of a key wins.
void ParseDescription(std::istream& in, std::map<std::string, std::string>& out);

}  // namespace sim
