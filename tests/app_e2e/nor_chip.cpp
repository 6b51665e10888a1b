#include "nor_chip.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

namespace e2e {

prjbuild::Project NorProject() {
    prjbuild::Project project;
    project.param = prjbuild::MakeParam(
        {.deviceName = "NOR32",
         .description = "serial NOR",
         .opNames = "ReadId,Program,Read,Verify,BlankCheck,Erase,Protect,Unprotect",
         .autoSeq = "16524",
         .vccLevel = 33,
         .vppLevel = 33});
    project.param.AreaStart[0] = 0;
    project.param.AreaLength[0] = kNorImage;
    project.param.AreaEnd[0] = kNorImage - 1;
    project.param.IdMaker = 0x01;
    project.param.IdDevice = 0x02;
    project.algo = prjbuild::ReadFile(NOR_PROGRAM);
    project.buffers.push_back(prjbuild::Pattern(kNorImage, 11));
    return project;
}

void NorChip(const Board& board, uint8_t value) {
    const std::string path = board.Host("/.board/spinor.array");
    if (value != 0) {
        board.WriteFile("/.board/spinor.array", Bytes(kNorChipBytes, value));
        return;
    }
    // Zeros without writing them.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, off_t(kNorChipBytes)), 0);
    ::close(fd);
}

Bytes NorChipBytes(const Board& board, size_t at, size_t count) {
    std::ifstream in(board.Host("/.board/spinor.array"), std::ios::binary);
    in.seekg(std::streamoff(at));
    Bytes b(count);
    in.read(reinterpret_cast<char*>(b.data()), std::streamsize(count));
    return b;
}

}  // namespace e2e
