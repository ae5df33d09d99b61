/*
 * Answers a request for help or the version with text instead of a door run. The help is one
 * constant string, which the function hands to product::Information together with the first
 * argument, the program name and the door version; that call decides whether the argument asks for
 * anything. Nothing is printed and no state is kept here: the text goes back to whoever called, or
 * nothing does.
 */
#include "door/usage.h"

#include "common/product.h"

namespace natal {
namespace {

// The pieces join into one string, so each needs its own \n or two lines run together. The text
// repeats by hand what other code decides: 1 is the code CallerLine ends with on lost carrier, 6
// the one TimeCheckAndWelcome ends with below one minute, and cp437 the set a CallerLine starts
// with. A change there must be made here too.
constexpr char kUsage[] =
    "Usage: Natal-K [--dir DIR] [-D PATH] [--charset NAME] [/C | ON]\n"
    "       Natal-K                  a door run for the caller in DORINFO1.DEF\n"
    "       Natal-K -D PATH          a door run for the caller in the drop file PATH\n"
    "       Natal-K --dropfile PATH  the same\n"
    "       Natal-K /C               the configuration form (writes Natal-K.Cfg)\n"
    "       Natal-K ON               set the configured flag of the last caller\n"
    "       Natal-K --bulletin DIR   write the birthdays of today and the next seven\n"
    "                                days: DIR/BIRTHDAY.ANS, .ASC and birthday.html\n"
    "       Natal-K --help | -h | --version\n"
    "\n"
    "--charset cp437|utf8|ascii, anywhere on the line, is what the caller's terminal\n"
    "shows (default cp437): utf8 sends each CP437 character as its Unicode form,\n"
    "ascii as one ASCII look-alike. The local screen stays the same.\n"
    "\n"
    "The door directory holds Natal-K.Cfg and Natal-K.Dat: --dir DIR, else the\n"
    "current directory. --dir, -D and --charset may stand anywhere, in any\n"
    "order; the first argument that remains is the mode. A relative PATH is\n"
    "taken from where the door was started; every other name (NATAL_DRIVE_X,\n"
    "line 1 of Natal-K.Cfg) from DIR.\n"
    "Without -D the drop file is DORINFO1.DEF in the QuickBBS directory (line 1\n"
    "of Natal-K.Cfg). With -D, a file named DOOR32.SYS is read as DOOR32.SYS:\n"
    "comm type 1 is the descriptor it names, 2 a telnet socket, 0 a local caller\n"
    "(a handle that is the door's own terminal is standard I/O); DOOR.SYS,\n"
    "CHAIN.TXT, BBSDEV.DRP and DORINFOn.DEF are each read as that kind, and any\n"
    "other name is known by its lines, or refused. A -D run uses the QuickBBS\n"
    "files where they exist, and without SYSTEM.LOG its log lines go to\n"
    "Natal-K.Log. An empty line 1 of Natal-K.Cfg: the board has no QuickBBS\n"
    "directory (use -D).\n"
    "--bulletin DIR (a host directory; a relative DIR is taken from where the\n"
    "door was started) reads Natal-K.Dat and line 3 of Natal-K.Cfg only, needs\n"
    "no caller and no QuickBBS file, and replaces each file whole; run it just\n"
    "after midnight (tools/natal-bulletin.timer).\n"
    "\n"
    "Settings:\n"
    "  NATAL_COM1..NATAL_COM4  the caller's line behind COM1..COM4: a device path,\n"
    "                          fd:N, telnet:N or stdio (unset: /dev/ttyS0..3);\n"
    "                          NATAL_COM1 wins over what a drop file other than\n"
    "                          DORINFO says\n"
    "  NATAL_DRIVE_X           the host directory that stands for drive X:\n"
    "\n"
    "Exit codes: 0 done, 1 carrier lost, 2 no minutes left, 3 inactivity,\n"
    "5 drop file missing or unusable, or a wrong command line, 6 directory\n"
    "unusable or no time left, other: the DOS number of a failed file operation\n"
    "(2, 3 and 5 among them; the line on standard error tells which).\n"
    "The manual page: man Natal-K (Natal-K.1).\n";

}  // namespace

std::optional<std::string> NatalKInformation(const std::vector<std::string>& args) {
  // An empty vector has no args[0] to read, so a start without arguments, which is an ordinary
  // door run, leaves here with nothing.
  if (args.empty()) return std::nullopt;
  // Only the first element is looked at: a --help further along in args has no effect here.
  return product::Information(args[0], "Natal-K", product::kDoorVersion, kUsage);
}

}  // namespace natal
