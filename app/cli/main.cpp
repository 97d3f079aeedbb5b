/*
 * Prepares the standard streams first, then exits with runCli's result.
 */
#include <iostream>

#include "app/cli/cli.h"
#include "serial/os_files.h"

int main(int argc, char** argv) {
    serial::os::prepareStandardStreams();
    return cli::runCli(argc, argv, std::cout, std::cerr);
}
