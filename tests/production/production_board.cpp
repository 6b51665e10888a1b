#include "production_board.h"

#include <chrono>
#include <thread>

namespace e2e {

prjbuild::Project NorAreaProject(uint32_t start, uint32_t end, uint32_t seed,
                                 const std::string& autoSeq) {
    prjbuild::Project project = NorProject();
    project.param.AreaStart[0] = start;
    // The program takes the area's length as the end address of its loops.
    project.param.AreaLength[0] = end;
    project.param.AreaEnd[0] = end - 1;
    std::snprintf(project.param.AutoSeq, sizeof project.param.AutoSeq, "%s", autoSeq.c_str());
    Bytes image(end, 0xFF);
    const Bytes pattern = prjbuild::Pattern(end - start, seed);
    std::copy(pattern.begin(), pattern.end(), image.begin() + start);
    project.buffers.assign(1, image);
    return project;
}

void WithSerialNumber(prjbuild::Project& project, const std::string& record, uint32_t at,
                      uint32_t length, uint8_t format) {
    project.param.SnEnable = 1;
    project.snRecord = Bytes(record.begin(), record.end());
    project.snStart = at;
    project.snEnd = at + length - 1;
    project.snStep = 1;
    project.snFormat = format;
}

Bytes AreaImage(const prjbuild::Project& project, uint32_t start, uint32_t end) {
    return Bytes(project.buffers[0].begin() + start, project.buffers[0].begin() + end);
}

std::string AutoRow(const std::string& outcome) {
    std::string row = "  AUTO ";
    row.resize(13, ' ');
    return Row(row + outcome);
}

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::array<int, 3> Leds(Board& board, const std::array<int, 3>& expected) {
    for (int waited = 0; waited < 3000; waited += 5) {
        if (board.Peer().Leds() == expected) return expected;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return board.Peer().Leds();
}

size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

size_t Unpacks(const Board& board) {
    const Bytes log = board.ReadFile("/.board/shell.log");
    return Count(std::string(log.begin(), log.end()), "chmod 755 /tmp/algo");
}

}  // namespace e2e
