/*
 * Hands the process arguments to Main::main and returns its status.
 */
#include "report/main.h"

int main(int argc, char** argv) {
    return Main::main(argc, argv);
}
