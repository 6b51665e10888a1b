// A simulated board with the real `app` running on it, and the PC peer attached: a fresh bare
// test board per test (app brings it up itself), app's console captured in "$ROOT/console.txt".
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pcpeer.h"
#include "test_board.h"

namespace e2e {

using Record = pcpeer::MessageRecord;
using Bytes = std::vector<uint8_t>;

struct Expect {
    int code;
    int value;
    std::optional<std::string> text = std::nullopt;
};

class Board {
  public:
    explicit Board(const std::string& description = "");
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const std::string& Root() const { return box_.Root(); }
    pcpeer::Peer& Peer() { return peer_; }
    std::string Host(const std::string& boardPath) const { return box_.Host(boardPath); }

    void Start();
    // The exit status of app (-1 not ended in time, 128 + n for a signal).
    int WaitExit(int timeoutMs = 5000);
    bool Running();
    void Kill();

    // Line n (0 to 3) of the LCD once it reads text (or as it reads after timeoutMs).
    std::string LcdLine(int n, const std::string& text, int timeoutMs = 3000);

    std::string Console() const;
    bool WaitConsole(const std::string& needle, int timeoutMs = 5000) const;

    // The next record, or a record with code -1 when none came in time.
    Record Next(int timeoutMs = 5000);
    // Every record until none has come for quietMs.
    std::vector<Record> Drain(int quietMs = 300);
    // Checks that the next records are these, in order (progress records in between skipped).
    void ExpectRecords(const std::vector<Expect>& expected, int timeoutMs = 5000);

    // Command 1 choosing remote mode, and the opening records consumed.
    void Remote(int banner = 1);
    void Command(int id, int p1 = 0, int p2 = 0, const std::string& text = "");
    // Command 2: one piece of a job and its data.
    void Piece(int kind, const Bytes& data, const std::string& text = "");
    // Command 6 with the data; the records of the store are left for the test.
    void Store(const std::string& name, const Bytes& data);
    Bytes ReceiveData(size_t count, int timeoutMs = 10000);

    void WriteFile(const std::string& boardPath, const Bytes& data) const;
    void WriteText(const std::string& boardPath, const std::string& text) const;
    Bytes ReadFile(const std::string& boardPath) const;
    bool Exists(const std::string& boardPath) const;

  private:
    TestBoard box_;
    pcpeer::Peer peer_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// The test algorithm program and the control program (paths of the build).
Bytes ProbeProgram();
// A shell script that stands in for an algorithm program ("exit 255", "kill -SEGV $$").
Bytes Script(const std::string& body);
// A parameter block for the probe program as raw bytes.
Bytes ParamBytes(const std::string& opNames, const std::string& autoSeq, int64_t start = 0,
                 int64_t length = 0);

std::string Show(const Record& r);

}  // namespace e2e
