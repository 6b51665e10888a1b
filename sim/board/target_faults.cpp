// A model's fault list from the board description.
#include <algorithm>

#include "sandbox.h"
#include "sim.h"

namespace sim {

std::set<std::string> TargetFaults(std::initializer_list<std::string_view> known,
                                   const std::string& key) {
    std::set<std::string> faults;
    for (const std::string& name : BoardParamList(key)) {
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            std::string names;
            for (std::string_view k : known) names += (names.empty() ? "" : ", ") + std::string(k);
            Fatal(key + ": no fault \"" + name + "\" (the model knows " + names + ")");
        }
        faults.insert(name);
    }
    return faults;
}

}  // namespace sim
