// The sandbox of an in-process test: the one the tests' main made for this process, which its
// death-test children share.
#pragma once

#include <string>

// The host directory that stands in for the board's "/".
std::string Root();
