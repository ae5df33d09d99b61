// Natal-E's fixed full-screen layout and the rows it keeps up to date: the
// record row (12), the choice row (15) and the end-of-file message (23).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/editor_state.h"

namespace natal {

// Screen rows of the layout.
namespace editor_row {
inline constexpr int kRecord = 12;
inline constexpr int kChoice = 15;
inline constexpr int kFormTop = 17;
inline constexpr int kFormBottom = 21;
inline constexpr int kNoMoreName = 23;
inline constexpr int kCommands = 24;
inline constexpr int kMessage = 25;
}  // namespace editor_row

// The editor's windows are 79 columns wide (the row texts never reach
// column 80, so nothing wraps); the message row alone spans all 80.
inline constexpr int kEditorWindowRight = 79;

// Clears the screen in the colours it had at the start, draws the layout
// row by row, and leaves the colours white on cyan.
void DrawEditorScreen(EditorState& state);

// The date as the record row shows it: day/month/year, each right-aligned
// in two characters ("␣7/␣3/65"); a value of three characters keeps its
// first two.
std::string DateText(std::int8_t day, std::int8_t month, std::int8_t year);

// Shows current_record on row 12 with its 1-based number (the file
// position) and sets shown_name from it.
void ShowCurrentRecord(EditorState& state);

// Waits for a command letter (editor/commands.h) in either case, keeps it in
// command_key as typed and shows its upper-case form on row 15.
void ReadCommand(EditorState& state);

// The end-of-file message on row 23 until a key is pressed; leaves the
// full-screen window of 79 columns.
void ShowNoMoreName(EditorState& state);

// Row 23 after a save or delete that found the record on the screen changed
// in the file by another program: nothing was written, and the record row
// shows what the file holds now. Waits for a key like ShowNoMoreName.
inline constexpr std::string_view kRecordChangedMessage =
    "Record was changed meanwhile, nothing written... Press Any Key...";
void ShowRecordChanged(EditorState& state);

}  // namespace natal
