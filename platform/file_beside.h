// Replacing a file by one written beside it, in the directory open as
// `dir_fd`: the new file has no name while it is written and synced
// (O_TMPFILE), gets `NAME.new-<pid>-<n>` just before the rename over NAME,
// or is made under that name where the file system has no unnamed files. A
// run killed between the naming and the rename leaves that file, which the
// next replacement of NAME removes once its writer is gone. The text files'
// Save and the host directory's files share these steps.
#pragma once

#include <string>
#include <string_view>

namespace natal {

// Removes the temporary files of `name` whose writer (the pid in their
// name) is gone; a live writer's file is its own.
void RemoveStrayTemps(int dir_fd, std::string_view name);

struct FileBeside {
  int fd = -1;
  bool unnamed = false;
  std::string temp_name;  // set once the file has a name
};

// A new file beside `name` (0666 less the umask), created exclusively so no
// one else's is taken over: unnamed where the file system allows it. Its
// fd is -1 with errno set when none can be made.
FileBeside CreateBeside(int dir_fd, std::string_view name);

// Writes `bytes` into the new file, syncs it, names it, closes it and
// renames it over `name`: the DOS error of the first step that fails (the
// temporary file then removed), 0 when all went.
int WriteAndRename(int dir_fd, FileBeside& file, std::string_view name, std::string_view bytes);

}  // namespace natal
