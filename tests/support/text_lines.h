// A program's output or a board's log file taken line by line.
#pragma once

#include <string>
#include <vector>

// The lines of text ended by a newline, each without it; a last line with none is left out.
std::vector<std::string> Lines(const std::string& text);
