// Natal-E's commands, one letter each, in one table: the command row shows
// them, ReadCommand takes them, the loop runs them and --help lists them.
#pragma once

#include <string_view>

#include "editor/editor_state.h"
#include "editor/record_ops.h"

namespace natal {

struct EditorCommand {
  char letter;                // upper case; either case is taken
  std::string_view label;     // on the command row: "A)dd"
  std::string_view help;      // in --help: "add"
  int help_place;             // --help lists the moves first: N P F L A E D Q
  void (*run)(EditorState&);  // none for Q, which ends the editor
};

// In the command row's order.
inline constexpr EditorCommand kEditorCommands[] = {
    {'A', "A)dd", "add", 4, AddRecord},
    {'E', "E)dit", "edit", 5, EditRecord},
    {'D', "D)elete", "delete", 6, DeleteRecord},
    {'F', "F)irst", "first", 2, ShowFirst},
    {'L', "L)ast", "last", 3, ShowLast},
    {'N', "N)ext", "next", 0, ShowNext},
    {'P', "P)revious", "previous", 1, ShowPrevious},
    {'Q', "Q)uit", "quit", 7, nullptr},
};

// The command of an upper-case letter, or none.
inline const EditorCommand* EditorCommandOf(char letter) {
  for (const EditorCommand& command : kEditorCommands) {
    if (command.letter == letter) return &command;
  }
  return nullptr;
}

}  // namespace natal
