#include "sigrok.h"

#include <sstream>

#include "capture.h"

std::string SigrokDecode(const std::string& input, const std::string& vcd,
                         const std::string& arguments, int limitSeconds) {
    const std::string limit =
        limitSeconds > 0 ? "timeout " + std::to_string(limitSeconds) + " " : "";
    return Capture(limit + "sigrok-cli -I " + input + " -i " + vcd + " " + arguments + " 2>&1");
}

std::optional<std::string> AnnotatedBytes(const std::string& decoded) {
    std::istringstream lines(decoded);
    std::string line, bytes;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) return std::nullopt;
        bytes += static_cast<char>(std::stoi(line.substr(colon + 2), nullptr, 16));
    }
    return bytes;
}
