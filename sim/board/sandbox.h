// Sandbox services behind sim.h that the seam's own code and the PC-side tools share: the path
// mapping for any root, shared file mappings with a one-time initialiser, the fatal refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace sim {

// The host path of a board path inside root: "." and ".." are resolved lexically and a path
// that would leave the root gives "" (refused); relative paths are taken from "/". Names under
// "/tmp/mmc" that do not exist as given are matched case-insensitively, component by component.
std::string MapBoardPath(const std::string& root, const std::string& boardPath);
// The board path alone, resolved lexically ("/dev//x/../mem" is "/dev/mem"); "" on an escape.
std::string NormalizeBoardPath(const std::string& boardPath);

// Maps the file at hostPath shared, sized size (new or resized files are filled with fill and
// handed to init with fresh = true; otherwise init may still inspect and repair the contents).
// init runs under an exclusive file lock, so two processes never initialise the same file.
// The mapping lives until the process ends. Exits with a message when the file cannot be made.
using MapInit = std::function<void(std::span<uint8_t> bytes, bool fresh)>;
std::span<uint8_t> MapFileShared(const std::string& hostPath, size_t size, uint8_t fill,
                                 const MapInit& init = {});

// "$root/.board", made when missing.
std::string BoardDir(const std::string& root);

// Ends the process with a message on stderr (the sandbox is unusable).
[[noreturn]] void Fatal(const std::string& message);

// The host path of a file that each process of the board writes for itself: the board path
// inside the sandbox with the process id before the extension ("/tmp/t.vcd" becomes
// "$ROOT/tmp/t.<pid>.vcd"); "" when the board path is empty or leaves the sandbox.
std::string PerProcessPath(const std::string& boardPath);

// Appends one line to "$ROOT/.board/<name>" (a log the tests read).
void AppendBoardLog(const std::string& name, const std::string& line);

}  // namespace sim
