// Real board: the shell and process start.
#include <unistd.h>

#include <cstdlib>

#include "platform.h"

namespace plat {

int System(const char* command) {
    return system(command);
}

int Execv(const char* boardPath, char* const argv[]) {
    return execv(boardPath, argv);
}

}  // namespace plat
