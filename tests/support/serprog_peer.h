// The serprog bridge (sim/tools/serprog) serving one chip model on a loopback address of the
// test's own, and flashrom, the independent host tool, run against it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

class SerprogServer {
  public:
    // server: the bridge's executable; model: its --model; the array in the file array.
    SerprogServer(const std::string& server, const std::string& model, const std::string& preset,
                  const std::filesystem::path& array, const std::string& address);
    ~SerprogServer();
    SerprogServer(const SerprogServer&) = delete;
    SerprogServer& operator=(const SerprogServer&) = delete;

    int port() const { return port_; }  // -1 when the bridge did not start
    const std::string& address() const { return address_; }
    const std::filesystem::path& array() const { return array_; }

  private:
    std::filesystem::path array_;
    std::string address_;
    pid_t pid_ = -1;
    int port_ = -1;
};

struct ToolRun {
    int status;  // exit status, -1 when it did not exit normally
    std::string output;
};

// flashrom on the bridge with the further arguments ("-w image.bin"), its output with standard
// error.
ToolRun Flashrom(const SerprogServer& server, const std::string& args);
