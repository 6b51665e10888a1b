#include "sigrok.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "capture.h"

std::string SigrokDecode(const std::string& input, const std::string& vcd,
                         const std::string& arguments, int limitSeconds) {
    const std::string limit =
        limitSeconds > 0 ? "timeout " + std::to_string(limitSeconds) + " " : "";
    return Capture(limit + "sigrok-cli -I " + input + " -i " + vcd + " " + arguments + " 2>&1");
}

std::string VcdPrefix(const std::string& vcd, uint64_t untilNs) {
    std::ifstream in(vcd);
    const std::string cut = vcd + ".prefix.vcd";
    std::ofstream out(cut);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '#' && std::stoull(line.substr(1)) > untilNs) break;
        out << line << '\n';
    }
    return cut;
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

std::vector<UartFrame> UartFrames(const std::string& vcd, const std::string& line, double baud,
                                  int downsample) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.0f", baud);
    std::istringstream in(SigrokDecode("vcd:downsample=" + std::to_string(downsample), vcd,
                                       "-P uart:rx=" + line + ":baudrate=" + rate +
                                           " -A uart=rx-data --protocol-decoder-samplenum"));
    std::vector<UartFrame> frames;
    for (std::string text; std::getline(in, text);) {
        // "12345-12400 uart-1: 3F"
        unsigned long long start = 0, end = 0;
        char hex[8] = {};
        if (std::sscanf(text.c_str(), "%llu-%llu uart-1: %7s", &start, &end, hex) == 3) {
            frames.push_back({start, static_cast<uint8_t>(std::stoul(hex, nullptr, 16))});
        }
    }
    return frames;
}
