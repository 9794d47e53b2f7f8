/*
 * Hands the command-line arguments to runProgram and returns its result as the exit status.
 */
#include "shell/Program.h"

int main(int argc, char** argv) {
    return varnello::runProgram(argc, argv);
}
