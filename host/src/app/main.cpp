/*
 * Hands the command line to runHost and returns its exit code.
 */
#include "HostStartup.h"

int main(int argc, char** argv) {
    return korvel::runHost(argc, argv);
}
