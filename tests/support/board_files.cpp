#include "board_files.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "board_setup.h"

BoardFiles::BoardFiles(const std::string& prefix, const std::string& description) {
    std::string dir = prefix + ".XXXXXX";
    if (!mkdtemp(dir.data())) {
        std::perror(dir.c_str());
        std::exit(2);
    }
    root_ = dir;
    sim::PrepareBoard(root_, description);
}

BoardFiles::~BoardFiles() {
    if (keep_ || std::getenv("KEEP_SANDBOX")) return;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void BoardFiles::Write(const std::string& boardPath, const std::vector<uint8_t>& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Host(boardPath)).parent_path());
    std::ofstream out(Host(boardPath), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void BoardFiles::WriteText(const std::string& boardPath, const std::string& text) const {
    Write(boardPath, std::vector<uint8_t>(text.begin(), text.end()));
}

void BoardFiles::WriteParam(const ParamBlock& param) const {
    const auto* p = reinterpret_cast<const uint8_t*>(&param);
    Write("/tmp/par", std::vector<uint8_t>(p, p + sizeof param));
}

std::vector<uint8_t> BoardFiles::Read(const std::string& boardPath) const {
    std::ifstream in(Host(boardPath), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

std::string BoardFiles::ReadText(const std::string& boardPath) const {
    const std::vector<uint8_t> b = Read(boardPath);
    return std::string(b.begin(), b.end());
}

void BoardFiles::Remove(const std::string& boardPath) const {
    std::error_code ec;
    std::filesystem::remove(Host(boardPath), ec);
}
