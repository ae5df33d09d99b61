#include "editor/editor_run.h"

#include <string>

#include "editor/commands.h"
#include "editor/editor_screen.h"
#include "editor/editor_state.h"
#include "editor/record_ops.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/keyboard.h"

namespace natal {
namespace {

// Shows the first record, or with none an empty record row numbered 0.
void ShowFirstRecordAtStart(EditorState& state) {
  if (state.file.AtEnd()) ShowNoMoreName(state);
  if (!state.file.AtEnd()) {
    state.file.ReadNext(state.current_record);
    state.record_current = true;
  }
  ShowCurrentRecord(state);
}

void RunCommandLoop(EditorState& state) {
  for (;;) {
    ReadCommand(state);
    const EditorCommand* command =
        EditorCommandOf(static_cast<char>(UpperCaseKey(state.command_key)));
    if (command == nullptr) continue;
    if (command->run == nullptr) return;  // Q
    command->run(state);
  }
}

}  // namespace

bool OpenEditorDataFile(BirthdayFile& file) { return file.OpenExisting(kEditorDataFileName); }

int ReportDataFileNotFound(Console& console) {
  console.Write("File Natal-k.dat not found");
  console.Write("\r\n\r\n");
  // The screen says "not found" whatever kept the file from opening; the
  // sysop learns which it was.
  std::string problem = ReadWriteProblem(kEditorDataFileName);
  if (!FileExists(kEditorDataFileName)) {
    // A missing file has no spelling on disk: named as the door creates it.
    problem = ReadWriteProblem(kDoorDataFileName) +
              ": the first door run creates it (or : > Natal-K.Dat starts an empty one)";
  } else if (problem.empty()) {
    problem = ShownHostPath(kEditorDataFileName) + " could not be opened for reading and writing";
  }
  console.TellSysop(problem);
  return editor_exit::kDataFileNotFound;
}

int RunEditor(Console& console, Keyboard& keyboard, BirthdayFile& file) {
  EditorState state(console, keyboard, file);
  DrawEditorScreen(state);
  ShowFirstRecordAtStart(state);
  state.command_key = 0;
  RunCommandLoop(state);
  console.ClrScr();
  file.Close();
  return editor_exit::kNormal;
}

}  // namespace natal
