#include "options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "screen.h"

namespace boardrun {

const char kUsage[] =
    "usage: boardrun [--target MODEL] [--preset NAME] [--project FILE.prj]... [--demo]\n"
    "                [--ate] [--password DIGITS] [--root DIR [--keep]]\n"
    "                [--keys STEP,STEP,... [--timeout SECONDS] [--dump BYTES]]\n"
    "\n"
    "Makes a simulated board with a chip model in its socket and projects on its SD card,\n"
    "starts the control program on it in standalone mode (a key press chooses it) and opens\n"
    "the live front panel: the arrow keys, Enter and Esc press the board's keys, q quits;\n"
    "i puts a device into the socket or takes it out, + and - step the number on the ATE\n"
    "lines, s gives a start pulse of 100 ms and h holds the start line high or low.\n"
    "\n"
    "  --target MODEL     the chip in the socket: spinor (default), cortexm-swd or none\n"
    "  --preset NAME      a preset of the model (default: the model's own); --preset list\n"
    "                     prints them\n"
    "  --project FILE     a project file (made with prjbuild) for the card; repeatable\n"
    "  --demo             the model's demo project too, DEMO.PRJ: its own program and a\n"
    "                     patterned 64 KiB buffer (the card gets it when no --project is given)\n"
    "  --ate              ATE mode instead of standalone (number 1 on the ATE lines)\n"
    "  --password DIGITS  the card locked with this six-digit password\n"
    "  --root DIR         the board's sandbox directory (default: a fresh one, removed at the\n"
    "                     end); --keep keeps a fresh one\n"
    "  --keys S,S,...     no terminal: take these steps in turn, each once the board has\n"
    "                     handled the one before (a run has ended, the screen is still), then\n"
    "                     print the panel and the chip's state files and end. A step is a key\n"
    "                     (ENTER, ESC, LEFT, RIGHT, UP, DOWN), INSERT or REMOVE (a device in\n"
    "                     the socket), PULSE=MS (the socket sensor high for MS ms), ATE=N (the\n"
    "                     project number on the ATE lines), START or STOP (the start line held\n"
    "                     high or low) or START=MS (a start pulse of MS ms)\n"
    "  --timeout SECONDS  how long one key may take to be handled (default 120)\n"
    "  --dump BYTES       bytes printed of each chip state file (default 64)\n"
    "\n"
    "Example: boardrun --keys DOWN,ENTER,ENTER,UP,ENTER,ENTER\n"
    "         selects DEMO.PRJ, opens the RUN screen and runs AUTO on the SPI NOR chip;\n"
    "         boardrun --keys DOWN,ENTER,ENTER,DOWN,DOWN,DOWN,ENTER,ENTER,INSERT,REMOVE\n"
    "         programs one device in triggered mass production; boardrun --ate --keys START\n"
    "         runs the first project in ATE mode.\n";

namespace {

bool Fail(const std::string& message) {
    std::fprintf(stderr, "boardrun: %s\n", message.c_str());
    return false;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

bool Number(const std::string& text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == 0 && value >= low && value <= high;
}

std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool ParseStep(const std::string& text, Step& step) {
    const std::string name = Upper(text.substr(0, text.find('=')));
    const bool valued = text.find('=') != std::string::npos;
    const std::string value = valued ? text.substr(text.find('=') + 1) : "";
    long n = 0;
    if (!valued) {
        if (const std::optional<int> code = panel::KeyByName(name)) {
            step = {Step::kKey, *code};
            return true;
        }
        if (name == "INSERT" || name == "REMOVE" || name == "START" || name == "STOP") {
            step = {name == "INSERT"   ? Step::kInsert
                    : name == "REMOVE" ? Step::kRemove
                    : name == "START"  ? Step::kStartHigh
                                       : Step::kStartLow};
            return true;
        }
    } else if ((name == "PULSE" || name == "START") && Number(value, 1, 60000, n)) {
        step = {name == "PULSE" ? Step::kSocketPulse : Step::kStartPulse, int(n)};
        return true;
    } else if (name == "ATE" && Number(value, 0, 63, n)) {
        step = {Step::kAteNumber, int(n)};
        return true;
    }
    return Fail("unknown key '" + text +
                "' (ENTER, ESC, LEFT, RIGHT, UP, DOWN, INSERT, REMOVE, PULSE=MS, ATE=N, START, "
                "STOP, START=MS)");
}

bool ParseKeys(const std::string& text, std::vector<Step>& steps) {
    std::stringstream in(text);
    for (std::string name; std::getline(in, name, ',');) {
        Step step{};
        if (!ParseStep(name, step)) return false;
        steps.push_back(step);
    }
    return !steps.empty() || Fail("--keys names no step");
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, bool& help) {
    Options o;
    std::string target = "spinor";
    bool listPresets = false;
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "-h" || opt == "--help") {
            help = true;
            return std::nullopt;
        }
        if (opt == "--demo") {
            o.demo = true;
            continue;
        }
        if (opt == "--ate") {
            o.ate = true;
            continue;
        }
        if (opt == "--keep") {
            o.keep = true;
            continue;
        }
        if (i + 1 >= argc) {
            Fail(opt + " needs a value, or is no option of boardrun (--help)");
            return std::nullopt;
        }
        const std::string v = argv[++i];
        long n = 0;
        if (opt == "--target") {
            target = v;
        } else if (opt == "--preset") {
            listPresets = v == "list";
            o.preset = v;
        } else if (opt == "--project") {
            if (!std::filesystem::is_regular_file(v)) {
                Fail("no project file " + v);
                return std::nullopt;
            }
            o.projects.push_back(v);
        } else if (opt == "--keys") {
            o.keys.emplace();
            if (!ParseKeys(v, *o.keys)) return std::nullopt;
        } else if (opt == "--root") {
            o.root = v;
        } else if (opt == "--password") {
            if (v.size() != 6 || !Number(v, 0, 999999, n)) {
                Fail("a password is six digits, not " + v);
                return std::nullopt;
            }
            o.password = v;
        } else if (opt == "--timeout" && Number(v, 1, 3600, n)) {
            o.timeoutSeconds = int(n);
        } else if (opt == "--dump" && Number(v, 0, 1 << 20, n)) {
            o.dump = size_t(n);
        } else {
            Fail("bad option " + opt + " " + v + " (--help)");
            return std::nullopt;
        }
    }
    std::vector<std::string> models;
    for (const Model& m : Models()) models.push_back(m.name);
    o.model = FindModel(target);
    if (!o.model) {
        Fail("unknown target '" + target + "' (" + Joined(models) + ")");
        return std::nullopt;
    }
    if (listPresets) {
        std::printf("%s\n",
                    o.model->presets.empty() ? "(no presets)" : Joined(o.model->presets).c_str());
        std::exit(0);
    }
    if (o.preset.empty()) o.preset = o.model->defaultPreset;
    bool known = o.preset.empty() && o.model->presets.empty();
    for (const std::string& p : o.model->presets) known = known || p == o.preset;
    if (!known) {
        Fail("unknown preset '" + o.preset + "' of " + target + " (" +
             (o.model->presets.empty() ? std::string("it has none") : Joined(o.model->presets)) +
             ")");
        return std::nullopt;
    }
    if (o.projects.empty() && o.model->name != "none") o.demo = true;
    return o;
}

}  // namespace boardrun
