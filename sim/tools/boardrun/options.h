// The command line of boardrun.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "demo_projects.h"

namespace boardrun {

struct Options {
    const Model* model = nullptr;
    std::string preset;
    std::vector<std::string> projects;     // project files to put on the card
    bool demo = false;                     // the model's demo project too (always without projects)
    bool ate = false;                      // ATE mode instead of standalone
    std::optional<std::vector<int>> keys;  // run without a terminal, pressing these
    std::string root;                      // empty: a fresh sandbox, removed at the end
    bool keep = false;
    std::string password;  // the card locked with it
    int timeoutSeconds = 120;
    size_t dump = 64;
};

extern const char kUsage[];

// The options, or nothing after the error message (on stderr) for a bad command line.
std::optional<Options> ParseOptions(int argc, char** argv, bool& help);

}  // namespace boardrun
