/*
 * Passes the command line to process_main, which never returns here.
 */
#include "src/lib.hpp"

int main(int argc, char** argv) { veltrano::host::process_main(argc, argv); }
