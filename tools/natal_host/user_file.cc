#include "tools/natal_host/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/counted_string.h"
#include "common/quickbbs_records.h"
#include "platform/ascii.h"
#include "platform/descriptor.h"
#include "tools/natal_host/board_file.h"

namespace natal::host {
namespace {

// USERS.BBS is read in blocks of records: one system call per record made
// a large user file cost a second per caller.
constexpr std::size_t kBlockRecords = 256;

// The open file, and its path for errors.
struct UsersFile {
  int fd = -1;
  std::string path;
  bool Fail(std::string* err) const {
    *err = Reason(path, errno);
    return false;
  }
};

// The whole records in the file now.
bool CountUsers(const UsersFile& file, std::size_t* count, std::string* err) {
  struct stat st {};
  if (fstat(file.fd, &st) != 0) return file.Fail(err);
  *count = static_cast<std::size_t>(st.st_size) / users_bbs::kRecordSize;
  return true;
}

// Part of a record at the end (a write cut short by a full disk) is cut
// off, so the file is whole records again for every reader. Under the
// lock.
bool CutToWholeRecords(const UsersFile& file, std::string* err) {
  struct stat st {};
  if (fstat(file.fd, &st) != 0) return file.Fail(err);
  const off_t whole = st.st_size - st.st_size % static_cast<off_t>(users_bbs::kRecordSize);
  if (whole == st.st_size) return true;
  while (ftruncate(file.fd, whole) != 0) {
    if (errno != EINTR) return file.Fail(err);
  }
  return true;
}

// Up to `records` records from record `first` into `block`; `whole` is
// how many of them the file holds whole.
bool ReadRecords(const UsersFile& file, std::size_t first, std::size_t records, std::string& block,
                 std::size_t* whole, std::string* err) {
  const ssize_t n = ReadAllAt(file.fd, block.data(), records * users_bbs::kRecordSize,
                              static_cast<off_t>(first * users_bbs::kRecordSize));
  if (n < 0) return file.Fail(err);
  *whole = static_cast<std::size_t>(n) / users_bbs::kRecordSize;
  return true;
}

struct UserScan {
  std::size_t end = 0;     // records were looked at up to here
  std::size_t found = 0;   // the name's record, or `end`
  bool cut_short = false;  // the file ended before the `end` asked for
  std::string last;        // the last record looked at
};

// Looks for `wanted` (upper case) in records [first, end).
bool ScanUsers(const UsersFile& file, const std::string& wanted, std::size_t first, std::size_t end,
               std::string& block, UserScan* scan, std::string* err) {
  *scan = UserScan{.end = end, .found = end, .cut_short = false, .last = {}};
  for (std::size_t at = first; at < end; at += kBlockRecords) {
    const std::size_t records = std::min(kBlockRecords, end - at);
    std::size_t whole = 0;
    if (!ReadRecords(file, at, records, block, &whole, err)) return false;
    for (std::size_t i = 0; i < whole; ++i) {
      if (UsersBbsRecordView(reinterpret_cast<const std::uint8_t*>(block.data()) +
                             i * users_bbs::kRecordSize)
              .HoldsName(wanted)) {
        scan->found = at + i;
        return true;
      }
    }
    if (whole > 0) {
      scan->last.assign(block.data() + (whole - 1) * users_bbs::kRecordSize,
                        users_bbs::kRecordSize);
    }
    if (whole < records) {  // the file shrank under a foreign writer
      scan->end = scan->found = at + whole;
      scan->cut_short = true;
      return true;
    }
  }
  return true;
}

// Under the lock: where the name is now (`now.found < now.end`), or where
// its record goes (`now.found == now.end`, after the last whole record),
// from `early`, a scan made without the lock. Only what may have changed
// since is read again; a file that changed otherwise than by appends is
// scanned again in full.
bool FindLocked(const UsersFile& file, const std::string& wanted, const UserScan& early,
                std::string& block, UserScan* now, std::string* err) {
  std::size_t count = 0;
  if (!CountUsers(file, &count, err)) return false;
  if (early.found < early.end) {
    // Still there, unless a foreign tool rewrote the record since.
    if (!ScanUsers(file, wanted, early.found, early.found + 1, block, now, err)) return false;
    if (now->found < now->end) return true;
  } else if (!early.cut_short && count >= early.end) {
    // The last record scanned, unchanged, shows the scanned ones still
    // stand where they were read; an append read half-written, or a file
    // packed and refilled, shows here.
    bool kept = early.end == 0;
    if (!kept) {
      std::size_t whole = 0;
      if (!ReadRecords(file, early.end - 1, 1, block, &whole, err)) return false;
      kept = whole == 1 && block.compare(0, users_bbs::kRecordSize, early.last) == 0;
    }
    if (kept) return ScanUsers(file, wanted, early.end, count, block, now, err);
  }
  return ScanUsers(file, wanted, 0, count, block, now, err);
}

// A new record for `name` after the last whole record (`at`), so a torn
// tail never shifts the file. Under the lock.
bool AppendUser(const UsersFile& file, const std::string& name, std::size_t at, std::string* err) {
  std::string fresh(users_bbs::kRecordSize, '\0');
  PutCountedText(reinterpret_cast<std::uint8_t*>(fresh.data() + users_bbs::kNameOffset),
                 users_bbs::kNameWidth, name);
  if (lseek(file.fd, static_cast<off_t>(at * users_bbs::kRecordSize), SEEK_SET) < 0) {
    return file.Fail(err);
  }
  std::size_t written = 0;
  if (WriteAll(file.fd, fresh, &written)) return true;
  const int failure = errno;
  // A disk that filled up in the middle took part of the record: cut off
  // at once, under the lock, as a torn log line is, so that no reader
  // meets it and the file is whole records again.
  if (written > 0) {
    while (ftruncate(file.fd, static_cast<off_t>(at * users_bbs::kRecordSize)) != 0 &&
           errno == EINTR) {
    }
  }
  *err = Reason(file.path + ": short write", failure);
  return false;
}

// Under the lock: the name's record found or appended.
bool KeepLocked(const UsersFile& file, const std::string& name, const std::string& wanted,
                const UserScan& early, std::string& block, UserScan* now, std::string* err) {
  if (!CutToWholeRecords(file, err) || !FindLocked(file, wanted, early, block, now, err)) {
    return false;
  }
  return now->found < now->end || AppendUser(file, name, now->end, err);
}

// The long part without the lock, so that nodes enrolling at once scan
// side by side; under the lock only what may have changed since is read.
bool FindOrAppend(const UsersFile& file, const std::string& name, UserScan* now, std::string* err) {
  const std::string wanted = UpperCase(name);
  std::string block(kBlockRecords * users_bbs::kRecordSize, '\0');
  std::size_t count = 0;
  UserScan early;
  if (!CountUsers(file, &count, err) || !ScanUsers(file, wanted, 0, count, block, &early, err)) {
    return false;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // No retry on EINTR: a signal is how the caller bounds the wait.
  if (fcntl(file.fd, F_SETLKW, &lock) != 0) {
    if (errno != EINTR) return file.Fail(err);
    *err = file.path + ": locked by another program for too long";
    return false;
  }
  const bool kept = KeepLocked(file, name, wanted, early, block, now, err);
  lock.l_type = F_UNLCK;
  fcntl(file.fd, F_SETLK, &lock);
  return kept;
}

}  // namespace

bool KeepUserRecord(const Board& board, const std::string& name, int* record_number,
                    std::string* err) {
  UsersFile file{.fd = -1, .path = board.qbbs_dir() + "/" + UpperCase(users_bbs::kFileName)};
  if (!OpenBoardFile(file.path, O_RDWR | O_CREAT, &file.fd, err)) return false;
  UserScan now;
  bool ok = FindOrAppend(file, name, &now, err);
  // Out of the lock: nodes that append at once sync side by side. A node
  // that found its record syncs too, as that record may be another node's
  // append whose sync has not ended yet; the door must find it on disk.
  if (ok && fsync(file.fd) != 0) ok = file.Fail(err);
  *record_number = static_cast<int>(now.found) + 1;
  close(file.fd);
  return ok;
}

}  // namespace natal::host
