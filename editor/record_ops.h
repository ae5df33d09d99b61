// The seven record commands of Natal-E besides Q, and the record form they
// share. The file position rule: after a command that reads or writes a
// record, the position is one past current_record, which is the record on
// the screen (record_current). Delete leaves no record current; so does a
// file with no record. Edit and Delete then do nothing, and the moves that
// need a record to read do nothing in a file that holds none.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"

namespace natal {

// Draws the form on rows 17-21 and reads a name (kept in shown_name unless
// empty) and the six digits of a date into entered_date.
void ReadRecordForm(EditorState& state);
// Reads A (Abort) or S (Save) in either case; echoes and returns it upper.
std::uint8_t ReadSelection(EditorState& state);
// Looks through the whole file for a record named exactly shown_name;
// leaves it (or the file's last record) in current_record.
void FindShownName(EditorState& state);

void AddRecord(EditorState& state);
void EditRecord(EditorState& state);
void DeleteRecord(EditorState& state);
void ShowFirst(EditorState& state);
void ShowLast(EditorState& state);
void ShowNext(EditorState& state);
void ShowPrevious(EditorState& state);

}  // namespace natal
