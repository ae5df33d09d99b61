/*
 * Hands the process arguments to NatalEMain and returns its result as the exit status.
 */
#include "editor/entry.h"

int main(int argc, char** argv) { return natal::NatalEMain(argc, argv); }
