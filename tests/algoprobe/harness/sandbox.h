// A fresh simulated board per test: the sandbox directory, its device nodes and working files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/params.h"

using Bytes = std::vector<uint8_t>;

class Sandbox {
  public:
    // A prepared board with the nodes made and "/tmp/failinfo" created empty.
    explicit Sandbox(const std::string& description = "");
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& Root() const { return root_; }
    std::string Host(const std::string& boardPath) const { return root_ + boardPath; }

    void Write(const std::string& boardPath, const Bytes& bytes) const;
    void WriteParam(const ParamBlock& param) const;  // "/tmp/par"
    Bytes Read(const std::string& boardPath) const;
    std::string ReadText(const std::string& boardPath) const;
    void Remove(const std::string& boardPath) const;

    // The probe's chip-state file: the "not blank" flag and the memory image.
    void SetChip(bool notBlank, const Bytes& memory = {}, uint32_t at = 0) const;
    bool ChipNotBlank() const;
    Bytes ChipMemory(uint32_t at, size_t count) const;

  private:
    std::string root_;
};
