/*
 * Passes the arguments to NatalKMain and returns its result as exit code.
 */
#include "door/entry.h"

int main(int argc, char** argv) { return natal::NatalKMain(argc, argv); }
