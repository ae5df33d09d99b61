// The exit code a piece of a program ends with, for in-process tests.
#pragma once

#include "platform/program_exit.h"

namespace natal::testing {

// The code `body` ends the program with (a run-time error's number counts
// as its code), or -1 when it returns.
template <typename Body>
int ExitCodeOf(Body&& body) {
  try {
    body();
  } catch (const ProgramExit& end) {
    return end.code;
  } catch (const RunTimeError& error) {
    return error.number();
  }
  return -1;
}

}  // namespace natal::testing
