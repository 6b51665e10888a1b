#include "board_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "framework/params.h"
#include "prjbuild.h"

namespace e2e {
namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string Show(const Record& r) {
    std::ostringstream out;
    out << r.Code << "/" << r.Value << " \"" << r.TextString() << "\"";
    return out.str();
}

Board::Board(const std::string& description)
    : box_({.description = description, .bare = true}), peer_(box_.Root()) {}

Board::~Board() {
    Kill();
    if (::testing::Test::HasFailure()) {
        box_.Keep();
        std::fprintf(stderr, "sandbox kept: %s\n", Root().c_str());
    }
}

void Board::Start() {
    const std::string console = Host("/console.txt");
    pid_ = fork();
    if (pid_ == 0) {
        setenv("BOARD_SIM_ROOT", Root().c_str(), 1);
        const int fd = open(console.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        execl(APP_PATH, "app", nullptr);
        _exit(127);
    }
}

int Board::WaitExit(int timeoutMs) {
    if (pid_ < 0) return status_;
    for (const int64_t end = NowMs() + timeoutMs; NowMs() < end;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

bool Board::Running() {
    return pid_ > 0 && WaitExit(0) == -1;
}

void Board::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string Board::LcdLine(int n, const std::string& text, int timeoutMs) {
    for (const int64_t end = NowMs() + timeoutMs; NowMs() < end;) {
        if (peer_.LcdLines()[n] == text) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return peer_.LcdLines()[n];
}

std::string Board::Console() const {
    std::ifstream in(Host("/console.txt"));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Board::WaitConsole(const std::string& needle, int timeoutMs) const {
    for (const int64_t end = NowMs() + timeoutMs; NowMs() < end;) {
        if (Console().find(needle) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Console().find(needle) != std::string::npos;
}

Record Board::Next(int timeoutMs) {
    if (auto r = peer_.ReceiveRecord(timeoutMs)) return *r;
    Record none{};
    none.Code = -1;
    return none;
}

std::vector<Record> Board::Drain(int quietMs) {
    std::vector<Record> all;
    while (auto r = peer_.ReceiveRecord(quietMs)) all.push_back(*r);
    return all;
}

void Board::ExpectRecords(const std::vector<Expect>& expected, int timeoutMs) {
    for (const Expect& e : expected) {
        Record r = Next(timeoutMs);
        while (r.Code == 145 && e.code != 145) r = Next(timeoutMs);  // progress in between
        ASSERT_EQ(r.Code, e.code) << "got " << Show(r) << "\nconsole:\n" << Console();
        EXPECT_EQ(r.Value, e.value) << Show(r);
        if (e.text) {
            EXPECT_EQ(r.TextString(), *e.text) << Show(r);
        }
    }
}

void Board::Remote(int banner) {
    Command(1, 1, banner);
    // identity, SD state, version, hardware version, client and server address
    const std::vector<Record> opening = [&] {
        std::vector<Record> rs;
        for (int i = 0; i < 6; ++i) rs.push_back(Next());
        return rs;
    }();
    ASSERT_EQ(opening.back().Code, 138) << Console();
    ASSERT_EQ(opening.back().Value, 3);
}

void Board::Command(int id, int p1, int p2, const std::string& text) {
    ASSERT_TRUE(peer_.SendCommand(id, p1, p2, text)) << "command " << id << " not taken";
}

void Board::Piece(int kind, const Bytes& data, const std::string& text) {
    Command(2, kind, int(data.size()), text);
    ASSERT_EQ(peer_.SendData(data, 20000), data.size());
}

void Board::Store(const std::string& name, const Bytes& data) {
    Command(6, 0, int(data.size()), name);
    ExpectRecords({{128, 1}});
    ASSERT_EQ(peer_.SendData(data, 60000), data.size());
}

Bytes Board::ReceiveData(size_t count, int timeoutMs) {
    Bytes data(count);
    data.resize(peer_.ReceiveData(data, timeoutMs));
    return data;
}

void Board::WriteFile(const std::string& boardPath, const Bytes& data) const {
    box_.Write(boardPath, data);
}

void Board::WriteText(const std::string& boardPath, const std::string& text) const {
    box_.WriteText(boardPath, text);
}

Bytes Board::ReadFile(const std::string& boardPath) const {
    return box_.Read(boardPath);
}

bool Board::Exists(const std::string& boardPath) const {
    return std::filesystem::exists(Host(boardPath));
}

Bytes ProbeProgram() {
    return prjbuild::ReadFile(PROBE_PATH);
}

Bytes Script(const std::string& body) {
    const std::string text = "#!/bin/sh\n" + body + "\n";
    return Bytes(text.begin(), text.end());
}

Bytes ParamBytes(const std::string& opNames, const std::string& autoSeq, int64_t start,
                 int64_t length) {
    prjbuild::ParamFields fields;
    fields.deviceName = "PROBE";
    fields.description = "test chip";
    fields.opNames = opNames;
    fields.autoSeq = autoSeq;
    ParamBlock p = prjbuild::MakeParam(fields);
    p.AreaStart[0] = start;
    p.AreaLength[0] = length;
    p.AreaEnd[0] = start + length - 1;
    const auto* raw = reinterpret_cast<const uint8_t*>(&p);
    return Bytes(raw, raw + sizeof p);
}

}  // namespace e2e
