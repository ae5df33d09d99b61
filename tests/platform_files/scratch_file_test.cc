#include "platform/scratch_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fakes.h"

namespace natal {
namespace {

using testing::ScopedEnvironment;
using testing::ScopedTempDir;

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

// What is appended is read back in order from any offset, in pieces of any
// size; the file has no name in the temporary directory at any time, and a
// moved-to object takes the bytes along.
TEST(ScratchFile, KeepsTheAppendsInOrderAndLeavesNoName) {
  ScopedTempDir dir;
  ScopedEnvironment tmpdir("TMPDIR", dir.path().c_str());
  ScratchFile scratch;
  EXPECT_EQ(scratch.size(), 0);
  const std::vector<std::uint8_t> first = Bytes(100000, 1), second = Bytes(39, 7);
  ASSERT_TRUE(scratch.Append(first));
  ASSERT_TRUE(scratch.Append(second));
  EXPECT_EQ(scratch.size(), 100039);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  ScratchFile moved = std::move(scratch);
  EXPECT_EQ(scratch.size(), 0);
  std::vector<std::uint8_t> all, block(4096);
  for (std::int64_t at = 0;;) {
    const std::size_t got = moved.ReadAt(at, block);
    if (got == 0) break;
    all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    at += static_cast<std::int64_t>(got);
  }
  std::vector<std::uint8_t> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(all, expected);
  EXPECT_EQ(moved.ReadAt(100039, block), 0u);
}

// Where no file can be made, Append says so and nothing is kept.
TEST(ScratchFile, WithoutATemporaryDirectoryAppendFails) {
  ScopedTempDir dir;
  const std::string missing = dir.path() + "/no-such-directory";
  ScopedEnvironment tmpdir("TMPDIR", missing.c_str());
  ScratchFile scratch;
  const std::vector<std::uint8_t> bytes = Bytes(10, 0);
  EXPECT_FALSE(scratch.Append(bytes));
  EXPECT_EQ(scratch.size(), 0);
  std::vector<std::uint8_t> block(10);
  EXPECT_EQ(scratch.ReadAt(0, block), 0u);
}

}  // namespace
}  // namespace natal
