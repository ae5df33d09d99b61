// DOS text lines on any bytes. The first byte picks the
// line limit; the rest is the file. Every line must respect the limit and
// hold no line end or Ctrl-Z, and the reader must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/program_exit.h"
#include "platform/text_file.h"
#include "tests/fuzz/scratch_file.h"

namespace {

const std::string& FileName() {
  static const std::string name = natal::fuzz::ScratchDirectory() + "LINES.TXT";
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace natal;
  if (size == 0) return 0;
  const std::size_t limit = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  natal::fuzz::WriteScratchFile(FileName(), bytes);

  TextReader reader;
  if (reader.TryOpen(FileName()) != 0) abort();
  // More lines than the file can hold: the ones past its end read empty.
  for (std::size_t n = 0; n <= bytes.size() + 1; ++n) {
    const std::string line = reader.ReadLine(limit);
    if (line.size() > limit) abort();
    if (line.find_first_of("\r\n\x1A") != std::string::npos) abort();
  }
  reader.Close();
  return 0;
}
