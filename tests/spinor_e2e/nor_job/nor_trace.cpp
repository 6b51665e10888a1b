#include "nor_trace.h"

#include <cstdio>
#include <sstream>

#include "sigrok.h"

std::vector<std::string> SpiDecode(const std::string& vcd, const std::string& decoders,
                                   const std::string& annotations, const std::string& input) {
    std::istringstream in(SigrokDecode(input, vcd, "-P " + decoders + " -A " + annotations));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(": ");
        if (line.rfind("spi", 0) == 0 && colon != std::string::npos) {
            lines.push_back(line.substr(colon + 2));
        } else if (!line.empty() && !lines.empty()) {
            lines.back() += " " + line;  // a status register's text runs over several lines
        }
    }
    return lines;
}

std::vector<std::string> MosiFrames(const std::string& vcd, const std::string& input) {
    std::vector<std::string> frames;
    for (const std::string& f : SpiDecode(vcd, kNorSpi, "spi=mosi-transfer", input)) {
        if (!f.empty()) frames.push_back(f);
    }
    return frames;
}

std::string Hex(const Bytes& bytes) {
    std::string s;
    for (uint8_t b : bytes) {
        char h[4];
        std::snprintf(h, sizeof h, s.empty() ? "%02X" : " %02X", b);
        s += h;
    }
    return s;
}
