// The entry of every algorithm program: the framework's driver runs the requested operation
// from the program's OpTable.
#include "framework/driver.h"

int main(int argc, char** argv) {
    return AlgMain(argc, argv);
}
