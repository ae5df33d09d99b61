// Natal-K's process entry: sets up the console, keyboard and links, runs the
// program, and turns its end (an exit code, a run-time error) into the
// process's exit code after the terminal and the serial line are restored.
#pragma once

namespace natal {

int NatalKMain(int argc, char** argv);

}  // namespace natal
