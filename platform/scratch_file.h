// Bytes set aside for the rest of the run where memory should not hold
// them: an unnamed file in the temporary directory ($TMPDIR, else /tmp),
// made at the first append. Nobody else can open it, and it is gone when it
// is closed or the program ends, however it ends.
//
// A file that cannot be made or written is no run-time error: Append says
// so and the caller does without (it holds only whole appends then).
// Reading back what was appended and failing is one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace natal {

class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(ScratchFile&& other) noexcept;
  ScratchFile& operator=(ScratchFile&& other) noexcept;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Adds `bytes` at the end; false when the file could not be made or the
  // bytes not all written (none of them are kept then).
  bool Append(std::span<const std::uint8_t> bytes);
  // What the appends that succeeded hold.
  std::int64_t size() const { return size_; }
  // Up to out.size() bytes from `offset`; how many (0 at the end).
  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) const;
  void Close();

 private:
  int fd_ = -1;
  std::int64_t size_ = 0;
};

}  // namespace natal
