// A fresh sandbox prepared as a simulated board (its description written, its directories made),
// removed with everything in it at the end (kept when the environment has KEEP_SANDBOX or its
// owner asks, to be looked at after the run); its files are read and written by board path.
// The test board (test_board.h) is one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/params.h"

class BoardFiles {
  public:
    // prefix: the start of the sandbox directory's name ("/tmp/probe_board").
    BoardFiles(const std::string& prefix, const std::string& description);
    ~BoardFiles();
    BoardFiles(const BoardFiles&) = delete;
    BoardFiles& operator=(const BoardFiles&) = delete;

    const std::string& Root() const { return root_; }
    // Left in place at the end.
    void Keep() { keep_ = true; }
    std::string Host(const std::string& boardPath) const { return root_ + boardPath; }

    void Write(const std::string& boardPath, const std::vector<uint8_t>& bytes) const;
    void WriteText(const std::string& boardPath, const std::string& text) const;
    void WriteParam(const ParamBlock& param) const;  // "/tmp/par"
    std::vector<uint8_t> Read(const std::string& boardPath) const;
    std::string ReadText(const std::string& boardPath) const;
    void Remove(const std::string& boardPath) const;

  private:
    std::string root_;
    bool keep_ = false;
};
