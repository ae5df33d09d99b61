// The stream and none backends: no drawing at all. The stream backend hands
// the console's text output to standard output as UTF-8 (control bytes other
// than CR LF BS BEL as glyphs, so nothing acts as a terminal command).
#include <errno.h>

#include <string>

#include "platform/console_backend.h"
#include "platform/descriptor.h"
#include "platform/program_exit.h"

namespace natal {
namespace {

class StreamBackend : public ConsoleBackend {
 public:
  explicit StreamBackend(int fd) : fd_(fd) {}
  ConsoleKind kind() const override { return ConsoleKind::kStream; }
  void Present(ConsoleModel& model) override { model.TakeBells(); }
  void TextWritten(std::string_view cp437) override { Emit(Cp437ToUtf8(cp437)); }
  void SwitchToStandardOutput(ConsoleModel&) override {}
  void WriteStandardOutput(std::string_view bytes) override { Emit(bytes); }
  void MoveCursor(int, int) override {}
  void ErrorReported(std::string_view) override {}
  void Close(ConsoleModel&) override {}

 private:
  void Emit(std::string_view bytes) {
    if (broken_) return;
    if (WriteAll(fd_, bytes)) return;
    // Reported once; the report itself then goes nowhere instead of failing again.
    broken_ = true;
    throw RunTimeError(DosErrorFromErrno(errno, IoDirection::kWrite), "standard output");
  }
  int fd_;
  bool broken_ = false;
};

class NoneBackend : public ConsoleBackend {
 public:
  explicit NoneBackend(int error_fd) : error_fd_(error_fd) {}
  ConsoleKind kind() const override { return ConsoleKind::kNone; }
  void Present(ConsoleModel& model) override { model.TakeBells(); }
  void TextWritten(std::string_view) override {}
  void SwitchToStandardOutput(ConsoleModel&) override {}
  void WriteStandardOutput(std::string_view) override {}
  void MoveCursor(int, int) override {}
  void ErrorReported(std::string_view line) override {
    WriteAll(error_fd_, Cp437ToUtf8(line) + "\n");
  }
  void Close(ConsoleModel&) override {}

 private:
  int error_fd_;
};

}  // namespace

std::unique_ptr<ConsoleBackend> MakeStreamBackend(int output_fd) {
  return std::make_unique<StreamBackend>(output_fd);
}

std::unique_ptr<ConsoleBackend> MakeNoneBackend(int error_fd) {
  return std::make_unique<NoneBackend>(error_fd);
}

}  // namespace natal
