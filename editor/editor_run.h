// Natal-E from its start to its end: the data file opened (or the one
// message when it cannot be), the screen, the first record, the command
// loop and the end on Q.
#pragma once

#include "common/birthday_file.h"

namespace natal {

class Console;
class Keyboard;

// Natal-E's exit codes; Ctrl-Break and a missing keyboard end it with
// kKeyboardExitCode (255), a failed file operation with the DOS error number.
namespace editor_exit {
inline constexpr int kNormal = 0;            // ended with Q
inline constexpr int kDataFileNotFound = 1;  // Natal-k.dat did not open
}  // namespace editor_exit

// Opens Natal-k.dat in the current directory; the editor never creates it.
bool OpenEditorDataFile(BirthdayFile& file);

// The data file did not open: the message, an empty line; exit code 1.
int ReportDataFileNotFound(Console& console);

// The run on an opened file, up to Q: exit code 0. Ctrl-Break and failed
// file operations end it by exception.
int RunEditor(Console& console, Keyboard& keyboard, BirthdayFile& file);

}  // namespace natal
