// What the host asks a caller before the door runs: first and last name and
// location, each a line typed with echo and Backspace, then whether their
// terminal shows ANSI colours (one key, Enter for yes) and which character
// set it shows (one key, Enter for the host's default). Bytes in, the text
// to send back out; no I/O here, so the dialogue is tested on its own.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/cp437.h"

namespace natal::host {

struct CallerAnswers {
  std::string first_name;
  std::string last_name;  // may be empty, as in QuickBBS's drop file
  std::string location;
  bool ansi = true;  // the door's graphics: colour sequences for this caller
  CallerCharset charset = CallerCharset::kCp437;  // the door's --charset
};

// "first last", or the first name alone.
std::string FullName(const CallerAnswers& caller);

// A name the board reads as a keyword rather than a caller: the door's flag
// step takes "ALL" (any case) as every user of USERS.BBS.
bool IsBoardKeyword(const std::string& name);

class LoginDialogue {
 public:
  // `offered`: the answer Enter gives to the character-set question. The
  // names come before that answer, so they are read as `offered` takes
  // them: bytes 0x80-0xFE are CP437 letters only when that is CP437 (a
  // UTF-8 terminal's multi-byte keys would not fit a name).
  explicit LoginDialogue(CallerCharset offered = CallerCharset::kCp437)
      : offered_(offered), eight_bit_(offered == CallerCharset::kCp437) {
    answers_.charset = offered;
  }
  // The first question.
  std::string Start();
  // The caller's keys, one burst as read; returns the echo and the next
  // question. A CR, LF or NUL right after a letter that answered a one-key
  // question, in the same burst, is that answer's Enter and is dropped.
  std::string Feed(std::string_view typed);
  bool done() const { return step_ == Step::kDone; }
  const CallerAnswers& answers() const { return answers_; }
  // Keys typed after the last answer, in the same burst: the door's.
  std::string TakeLeftover() { return std::exchange(leftover_, {}); }

  // A name's length limit: the door keeps 35 characters of "first last".
  static constexpr std::size_t kNameLimit = 35;
  static constexpr std::size_t kFirstNameLimit = 20;
  static constexpr std::size_t kLocationLimit = 25;

 private:
  enum class Step { kFirstName, kLastName, kLocation, kTerminal, kCharset, kDone };
  std::size_t Limit() const;
  std::string Prompt() const;
  std::string EndLine();
  std::string TypeKey(char c);
  std::string AnswerTerminal(char key);
  std::string AnswerCharset(char key);
  Step step_ = Step::kFirstName;
  std::string line_;
  CallerAnswers answers_;
  std::string leftover_;
  bool enter_after_key_ = false;  // the next byte of this burst may be an answer's Enter
  CallerCharset offered_;
  bool eight_bit_;
};

}  // namespace natal::host
