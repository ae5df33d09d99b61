// Every file of a test board with its bytes and its modification time, so a
// test can show that a run touched none of them.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "tests/support/door_harness.h"

namespace natal::testing {

using BoardSnapshot =
    std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>>;

inline BoardSnapshot Snapshot(const DoorBoard& board) {
  namespace fs = std::filesystem;
  BoardSnapshot files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(board.root())) {
    const std::string path = entry.path().string();
    std::string bytes;
    if (entry.is_regular_file()) {
      bytes = path.starts_with(board.door_dir())
                  ? board.ReadDoorFile(path.substr(board.door_dir().size()))
                  : board.ReadQbbsFile(path.substr(board.qbbs_dir().size()));
    }
    files[path] = {bytes, entry.last_write_time()};
  }
  return files;
}

}  // namespace natal::testing
