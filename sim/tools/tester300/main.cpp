// tester300 --root DIR [--answer auto|N]
//
// The in-circuit tester's side of work mode 300: it feeds the target itself and acknowledges
// each supply request of the algorithm program through the named pipe "/tmp/Agilent_fifo" of
// the board at DIR. It reads the program's console on standard input (pipe the program's
// output into it), passes every line through to standard output, and answers each request
// line: 1 for a switch request, 2 for a level request ("auto"), or the number given. Each
// answer is reported as "tester: switch -> 1" or "tester: level -> 2" on standard output.
// The pipe is made at start and held open for reading and writing: the program prints its
// request before it opens its end, and closes that end after each answer, so an answer written
// into a pipe with no other side would be lost. Held open, the pipe keeps each answer until the
// program reads it, and the tester never blocks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

bool Answer(int fd, int32_t value) {
    return write(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

}  // namespace

int main(int argc, char** argv) {
    std::string root;
    std::string answer = "auto";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--root") == 0) root = argv[i + 1];
        if (std::strcmp(argv[i], "--answer") == 0) answer = argv[i + 1];
    }
    if (root.empty()) {
        fprintf(stderr, "usage: tester300 --root DIR [--answer auto|N] < program-output\n");
        return 2;
    }
    const std::string fifo = root + "/tmp/Agilent_fifo";
    if (mkfifo(fifo.c_str(), 0666) != 0 && errno != EEXIST) {
        perror(fifo.c_str());
        return 1;
    }
    const int fd = open(fifo.c_str(), O_RDWR);
    if (fd < 0) {
        perror(fifo.c_str());
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        std::cout << line << '\n';
        const bool isSwitch = line.find("wait i3070 Out vxx") != std::string::npos;
        const bool isLevel = line.find("wait i3070 set vxx") != std::string::npos;
        if (!isSwitch && !isLevel) continue;
        const int32_t value =
            answer == "auto" ? (isSwitch ? 1 : 2) : static_cast<int32_t>(std::atoi(answer.c_str()));
        if (!Answer(fd, value)) {
            perror(fifo.c_str());
            return 1;
        }
        std::cout << "tester: " << (isSwitch ? "switch" : "level") << " -> " << value << '\n';
        std::cout.flush();
    }
    return 0;
}
