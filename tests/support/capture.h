// A shell command's standard output, for tests that check what an independent tool makes of
// the programs' files and traces.
#pragma once

#include <string>

// Everything the command wrote to its standard output; empty when it could not be started.
std::string Capture(const std::string& command);
