// Runs an algorithm program as a real process on a simulated board, as the control program
// starts it, with the test playing the PC on the USB link: the records the program sends are
// collected, its data requests answered and the data it sends received.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pcpeer.h"

using Bytes = std::vector<uint8_t>;

// The bytes the PC answers a data request with, after record 131 named area and address.
using PcData = std::function<Bytes(int area, uint64_t address, int length)>;

// Called with the program's process id as each record arrives, before it is answered (the
// program waits for the answer of a data request, so its state can be looked at then).
using RecordWatch = std::function<void(int pid, const std::string& record)>;

// The command line is the control program's: "algo", the project name, the operation and the
// tags of the work mode.
struct ProgramRun {
    std::string program{};  // the executable
    std::string project = "job.prj";
    std::string op = "0";
    std::string tags = "_m1_";  // empty: no tag argument at all
    PcData pcData{};            // empty: the PC's buffer is erased (0xFF)
    // Each data request goes on from where the one before ended, as the PC answers them; false:
    // each starts at the address record 131 named.
    bool advanceAddress = true;
    Bytes preSent{};                 // data the PC puts on the link before the program starts
    RecordWatch watch{};             // may be empty
    std::chrono::seconds limit{20};  // the program is killed when it runs longer
};

struct ProgramResult {
    int status = -1;  // exit status; -1 when the program did not exit normally
    int pid = 0;
    std::string out;                   // its standard output
    std::vector<std::string> records;  // "code/value/text" in the order sent
    std::vector<Bytes> blocks;         // data blocks the program sent (records 133 and 134)
    Bytes readBack;                    // the blocks of record 133 joined
    bool Has(const std::string& record) const;
};

// Runs the program on the board whose sandbox is root, to its end.
ProgramResult RunProgram(const std::string& root, const ProgramRun& run);

// The PC's buffer: image bytes from the address, 0xFF past its end.
PcData ImageData(const Bytes& image, uint64_t base = 0);

// "code/value/text" of a record.
std::string Show(const pcpeer::MessageRecord& rec);
