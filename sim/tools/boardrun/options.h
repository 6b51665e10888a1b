// The command line of boardrun.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "demo_projects.h"

namespace boardrun {

// One step of a scripted run: a key press, or what outside equipment does to the board's input
// lines (a device put into the socket or taken out, a number or a start on the ATE lines).
struct Step {
    enum Kind {
        kKey,
        kInsert,
        kRemove,
        kSocketPulse,
        kAteNumber,
        kStartHigh,
        kStartLow,
        kStartPulse
    };
    Kind kind;
    int value = 0;  // the key code, the ATE number, a pulse's milliseconds
};

struct Options {
    const Model* model = nullptr;
    std::string preset;
    std::vector<std::string> projects;  // project files to put on the card
    bool demo = false;                  // the model's demo project too (always without projects)
    bool ate = false;                   // ATE mode instead of standalone
    std::optional<std::vector<Step>> keys;  // run without a terminal, taking these steps
    std::string root;                       // empty: a fresh sandbox, removed at the end
    bool keep = false;
    std::string password;  // the card locked with it
    int timeoutSeconds = 120;
    size_t dump = 64;
};

extern const char kUsage[];

// The options, or nothing after the error message (on stderr) for a bad command line.
std::optional<Options> ParseOptions(int argc, char** argv, bool& help);

}  // namespace boardrun
