// The in-process tests' view of what the board code printed.
#pragma once

#include <string>

// Standard output since testing::internal::CaptureStdout(), with stdio's buffer flushed first.
std::string Captured();
