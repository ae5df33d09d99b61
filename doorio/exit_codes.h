// Every exit code of Natal-K, in one place: what QuickBBS or the sysop's
// batch file sees.
#pragma once

#include "platform/program_exit.h"

namespace natal::exit_code {

inline constexpr int kNormal = 0;                     // door run done, /C saved or quit,
                                                      // flag reset done, Natal-K.Cfg missing
inline constexpr int kCarrierLost = kHangUpExitCode;  // carrier lost, SIGTERM, SIGHUP
inline constexpr int kDataFileUnusable = 1;           // Natal-K.Dat neither opened nor created
inline constexpr int kNoMinutesLeft = 2;              // watchdog counted the last minute
inline constexpr int kInactivity = 3;                 // remote caller silent for the idle limit
inline constexpr int kDropFileMissing = 5;            // no DORINFO1.DEF (no message)
inline constexpr int kUsageError = 5;                 // -D or --dir without a value, bad --charset
inline constexpr int kDirectoryUnusable = 6;          // current or QuickBBS directory unusable
inline constexpr int kNoTimeLeft = 6;                 // no time left at the start of a run
// Any other failed file operation: the DOS error number (2, 3, 5, 100, ...).
inline constexpr int kCtrlBreak = kKeyboardExitCode;  // Ctrl-Break at the console

}  // namespace natal::exit_code
