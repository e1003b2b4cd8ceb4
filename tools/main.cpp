/*
 * Runs the CLI on the standard streams, telling it whether stderr is a terminal.
 */
#include <iostream>

#include <unistd.h>

#include "tools/Cli.h"

int main(int argc, char** argv) {
  return swtool::runCli(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
