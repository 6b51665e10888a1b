// A helper program run on a sandbox to set the board up (make its nodes, configure the FPGA).
#pragma once

#include <string>
#include <vector>

// Runs argv (the program's path first) with BOARD_SIM_ROOT set to root, to its end; quiet: its
// standard output goes to /dev/null. When it fails, "sandbox <root>: <failure>" goes to
// standard error and the test process ends with status 2.
void RunBoardTool(const std::string& root, std::vector<std::string> argv,
                  const std::string& failure, bool quiet = false);
