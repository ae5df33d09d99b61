// The editor's state: the design's few globals (the open data file, the
// current record, the name on the record row, the last command key, the
// date typed on the form, the result of the name search) gathered in one
// context object that every editor operation is handed.
#pragma once

#include <cstdint>
#include <string>

#include "common/birthday_file.h"
#include "common/birthday_record.h"
#include "platform/line_input.h"

namespace natal {

class Console;
class Keyboard;

// Day, month and year as typed on the record form: two digits each.
struct EnteredDate {
  std::int8_t day = 0;
  std::int8_t month = 0;
  std::int8_t year = 0;
};

struct EditorState {
  EditorState(Console& console_in, Keyboard& keyboard_in, BirthdayFile& file_in)
      : console(console_in), keyboard(keyboard_in), file(file_in) {}

  Console& console;
  Keyboard& keyboard;
  // Open for the whole run; closed on Q.
  BirthdayFile& file;
  // The record last read from the file or written to it.
  BirthdayRecord current_record;
  // The name on the record row, or the name typed on the form.
  std::string shown_name;
  // The last accepted command, as typed; 0 before the first.
  std::uint8_t command_key = 0;
  EnteredDate entered_date;
  bool name_found = false;
  // The record just before the file position is the one on the screen.
  // False while the file holds no record and after a delete: then the
  // record before the position is not the one shown, so Edit and Delete
  // must not act on it.
  bool record_current = false;
  // Keeps the previous line as the template for the next name.
  LineInput line_input;
};

}  // namespace natal
