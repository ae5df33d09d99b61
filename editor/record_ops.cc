#include "editor/record_ops.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "editor/editor_screen.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/palette.h"

namespace natal {
namespace {

// Waits, without echo of refused keys, for a digit the date field takes;
// echoes it and returns its value.
int ReadDigit(EditorState& state, const BirthDateField& field, bool first) {
  std::optional<int> digit;
  do {
    digit = BirthDateDigit(state.keyboard.ReadKey(), field, first);
  } while (!digit);
  state.console.Write(std::string(1, static_cast<char>('0' + *digit)));
  return *digit;
}

// Two digits at window column x of the form's date row.
std::int8_t ReadTwoDigits(EditorState& state, int x, const BirthDateField& field) {
  state.console.GotoXY(x, 2);
  const int tens = ReadDigit(state, field, true);
  const int units = ReadDigit(state, field, false);
  return static_cast<std::int8_t>(tens * 10 + units);
}

// current_record with the typed name and date: the record Add and Edit
// write.
BirthdayRecord FormRecord(const EditorState& state) {
  BirthdayRecord record = state.current_record;
  record.set_name(state.shown_name);
  record.day = state.entered_date.day;
  record.month = state.entered_date.month;
  record.year = state.entered_date.year;
  return record;
}

void SetFullScreenWindow(EditorState& state) {
  state.console.SetWindow(1, 1, kEditorWindowRight, editor_row::kMessage);
}

// Shows slot index as the file holds it now, read afresh, as the current
// record; a slot that is gone (the file was cut meanwhile) gives the last
// record, and a file with none an empty record row numbered 0.
void ShowSlotAfresh(EditorState& state, std::int64_t index) {
  const std::int64_t count = state.file.RecordCount();
  if (count == 0) {
    state.file.Rewind();
    state.current_record = BirthdayRecord{};
    state.record_current = false;
  } else {
    state.file.ReadAt(std::clamp<std::int64_t>(index, 0, count - 1), state.current_record);
    state.record_current = true;
  }
  ShowCurrentRecord(state);
}

// The end of Add and Edit: the form's rows cleared, the full-screen window,
// the record row. With no record current (after a delete) the record before
// the position is read afresh, so the row shows a record that is in the
// file, with its own number, never the one just deleted.
void CloseForm(EditorState& state) {
  state.console.ClrScr();
  SetFullScreenWindow(state);
  if (state.record_current) {
    ShowCurrentRecord(state);
  } else {
    ShowSlotAfresh(state, state.file.Position() - 1);
  }
}

// Another program changed the record on the screen since it was read:
// nothing was written; the record row shows what the slot holds now.
void ShowChangedRecord(EditorState& state, std::int64_t index) {
  ShowSlotAfresh(state, index);
  ShowRecordChanged(state);
}

void ShowNameAlreadyInFile(EditorState& state) {
  Console& console = state.console;
  console.SetWindow(1, editor_row::kMessage, 80, editor_row::kMessage);
  console.TextColor(colour::kLightRed + colour::kBlink);
  console.Write("Name already in file... Press any Key...");
  MenuCharacter(state.keyboard.ReadKey());
  console.ClrScr();
  console.SetWindow(1, editor_row::kFormTop, 80, editor_row::kFormBottom);
}

void ReadAt(EditorState& state, std::int64_t index) {
  state.file.ReadAt(index, state.current_record);
  state.record_current = true;
  ShowCurrentRecord(state);
}

}  // namespace

void ReadRecordForm(EditorState& state) {
  Console& console = state.console;
  console.SetWindow(1, editor_row::kFormTop, kEditorWindowRight, editor_row::kFormBottom);
  console.GotoXY(1, 1);
  console.Write("New User Name :");
  console.GotoXY(1, 2);
  console.Write("Birth Date :   /  /  ");
  console.GotoXY(1, 4);
  console.Write("Selection [A)bort S)ave] :");
  console.GotoXY(17, 1);
  std::string line = state.line_input.ReadLine(console, state.keyboard);
  if (line.size() > kBirthdayNameLimit) line.resize(kBirthdayNameLimit);
  if (!line.empty()) state.shown_name = line;
  // The fields stand at columns 14, 17 and 20 of "Birth Date :   /  /  ".
  BirthdayRecord typed;
  int x = 14;
  for (const BirthDateField& field : kBirthDateFields) {
    typed.*field.value = ReadTwoDigits(state, x, field);
    x += 3;
  }
  state.entered_date = {.day = typed.day, .month = typed.month, .year = typed.year};
}

std::uint8_t ReadSelection(EditorState& state) {
  state.console.GotoXY(28, 4);
  std::uint8_t choice = 0;
  do {
    choice = MenuCommand(state.keyboard.ReadKey());
  } while (choice != 'A' && choice != 'S');
  state.console.Write(std::string(1, static_cast<char>(choice)));
  return choice;
}

void FindShownName(EditorState& state) {
  BirthdayFile& file = state.file;
  state.name_found = false;
  file.Rewind();
  while (!file.AtEnd() && !state.name_found) {
    file.ReadNext(state.current_record);
    state.name_found = state.current_record.name() == state.shown_name;
  }
}

void AddRecord(EditorState& state) {
  ReadRecordForm(state);
  if (ReadSelection(state) == 'S') {
    FindShownName(state);
    if (!state.name_found) {
      const BirthdayRecord record = FormRecord(state);
      // A door on another node may have enrolled the same name since the
      // scan; the append looks again under the file's lock.
      if (state.file.AppendUnlessNamed(record)) {
        state.current_record = record;
      } else {
        FindShownName(state);
      }
    }
    if (state.name_found) ShowNameAlreadyInFile(state);
    // The scan read a record, or the append wrote one.
    state.record_current = state.file.Position() > 0;
  }
  CloseForm(state);
}

void EditRecord(EditorState& state) {
  if (!state.record_current) return;
  ReadRecordForm(state);
  if (ReadSelection(state) != 'S') {
    CloseForm(state);
    return;
  }
  const std::int64_t index = state.file.Position() - 1;
  const BirthdayRecord record = FormRecord(state);
  if (state.file.WriteAtIfUnchanged(index, state.current_record, record)) {
    state.current_record = record;
    CloseForm(state);
    return;
  }
  state.console.ClrScr();
  SetFullScreenWindow(state);
  ShowChangedRecord(state, index);
}

void DeleteRecord(EditorState& state) {
  if (!state.record_current) return;
  const std::int64_t index = state.file.Position() - 1;
  const BirthdayRecord shown = state.current_record;
  if (state.file.RemoveAtIfUnchanged(index, shown, state.current_record)) {
    state.record_current = false;
    return;
  }
  ShowChangedRecord(state, index);
}

void ShowFirst(EditorState& state) {
  if (state.file.RecordCount() == 0) return;
  ReadAt(state, 0);
}

void ShowLast(EditorState& state) {
  const std::int64_t count = state.file.RecordCount();
  if (count == 0) return;
  ReadAt(state, count - 1);
}

void ShowNext(EditorState& state) {
  // The count is asked afresh: records removed by another program since
  // the last read are not shown again.
  const std::int64_t next = state.file.Position();
  if (next >= state.file.RecordCount()) {
    ShowNoMoreName(state);
    return;
  }
  ReadAt(state, next);
}

void ShowPrevious(EditorState& state) {
  const std::int64_t count = state.file.RecordCount();
  if (count == 0) return;
  const std::int64_t position = state.file.Position();
  std::int64_t index = position < 2 ? position - 1 : position - 2;
  // Position 0 with records: the file was empty at the start and a door
  // has enrolled someone since.
  if (index < 0) index = 0;
  if (index >= count) index = count - 1;
  ReadAt(state, index);
}

}  // namespace natal
