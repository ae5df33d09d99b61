// Natal-K.Dat: a dense run of 39-byte records, no header, record n at byte
// 39 * n, shared by the door and the editor.
//
// Several doors (one per node) and the editor may have the file open at
// once. Every change (append, overwrite, remove) happens under an exclusive
// advisory lock on the file with the record count taken afresh under it, and
// the lock is held only for the few system calls of that change. Readers
// take no lock: a record's place is always 39 x its index, so a scan sees
// every record that was complete when it read it. While the editor removes
// a record, a scan may miss the record being moved or read the slot being
// cut off as zeros (an empty name, 0/0/0): neither matches a caller nor
// today's date, and the next scan sees the file whole again. An append that
// fails (a full disk) cuts its part of a record off again; a torn tail left
// by anyone else (a size that is not a multiple of 39) is never read and is
// overwritten by the next append.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/birthday_record.h"
#include "platform/typed_file.h"

namespace natal {

inline constexpr std::string_view kDoorDataFileName = "Natal-K.Dat";
inline constexpr std::string_view kEditorDataFileName = "Natal-k.dat";

enum class OpenResult { kOpened, kCreated, kFailed };

class BirthdayFile {
 public:
  // Records read with one system call: 128 KiB, the block size `cat` uses,
  // small enough to stay in the processor's cache.
  static constexpr std::size_t kReadAheadRecords = 131072 / kBirthdayRecordSize;

  BirthdayFile();

  // Door: opens the existing file read-write at position 0; when there is no
  // file, creates it empty. An existing file is never emptied; one that
  // exists but cannot be opened is kFailed.
  OpenResult OpenOrCreate(std::string_view dos_name = kDoorDataFileName);
  // Editor: opens the existing file read-write; false when it cannot.
  bool OpenExisting(std::string_view dos_name = kEditorDataFileName);
  // A reader that changes nothing (the bulletin): opens the existing file
  // read-only, so a user who may only read it can. 0 or the DOS error.
  int OpenForReading(std::string_view dos_name = kDoorDataFileName);
  // How the file waits for a lock another program holds (lock_wait.h).
  void set_lock_wait(LockWaitWatch watch) { file_.set_lock_wait(std::move(watch)); }

  void Rewind() { SeekTo(0); }
  std::int64_t RecordCount() const;
  // The count as last seen, without a system call (TypedFile's).
  std::int64_t KnownRecordCount() const { return file_.KnownRecordCount(); }
  std::int64_t Position() const { return position_; }
  // Asks the file afresh only past the read-ahead, so a scan does not make
  // a system call per record yet sees what other nodes appended.
  bool AtEnd() const;
  // Starts a new pass: the read-ahead is dropped, so the pass sees what
  // other nodes wrote since. A negative index is error 100.
  void SeekTo(std::int64_t index);
  // Error 100 at the end.
  void ReadNext(BirthdayRecord& record);
  // Slot index read from the disk itself, one record and never the
  // read-ahead, so what is shown is what the file holds now; position
  // index + 1. Error 100 when the slot is not there.
  void ReadAt(std::int64_t index, BirthdayRecord& record);
  // The "find, else append" of both programs: under the lock, looks through
  // the whole file again for a record with the record's name, and appends
  // only when there is none. True when it appended. The position is then at
  // the end.
  bool AppendUnlessNamed(const BirthdayRecord& record);
  // The editor's save and delete of the record it shows: only while slot
  // index still holds `shown` (same name and date), checked under the lock.
  // Otherwise (another process changed, moved or removed it) nothing is
  // written, the position stays, and false comes back. The save overwrites
  // the slot, position index + 1; the delete moves the last record into the
  // slot and cuts the file by one record, `moved` receiving the last record,
  // position at the new end.
  bool WriteAtIfUnchanged(std::int64_t index, const BirthdayRecord& shown,
                          const BirthdayRecord& record);
  bool RemoveAtIfUnchanged(std::int64_t index, const BirthdayRecord& shown, BirthdayRecord& moved);
  // From the position, reads until a record named exactly `name` or the end;
  // true when found, the position then just behind it.
  bool FindByName(std::string_view name);
  // One pass from the position to the end of the file as it is while the
  // pass reads it: visit(index, BirthdayRecordView) for every whole record,
  // in file order, straight from the read block (no copy, no size asked per
  // block: a short block is the end). The position is then at the end.
  template <typename Visit>
  void ScanToEnd(Visit&& visit);
  void Close();

 private:
  void FillBuffer();
  void InvalidateBuffer();
  bool InBuffer() const;
  // The record at the position from the read-ahead, refilled when the
  // position is past it; nullptr at the end.
  const std::uint8_t* BufferedRecord();
  void WriteSlot(std::int64_t index, const BirthdayRecord& record);
  BirthdayRecord ReadSlot(std::int64_t index);
  // Under the lock, with `count` taken under it.
  bool SlotHolds(std::int64_t index, std::int64_t count, const BirthdayRecord& shown);
  // Slot index of the `count` held, checked under the lock.
  void RemoveLocked(std::int64_t index, std::int64_t count, BirthdayRecord& moved);
  // WriteSlot into slot `count`, the first past the end; a failed write
  // leaves the file at `count` whole records.
  void AppendSlot(std::int64_t count, const BirthdayRecord& record);
  TypedFile file_;
  std::int64_t position_ = 0;
  // Read-ahead of whole records, so a scan makes few system calls.
  std::vector<std::uint8_t> buffer_;
  std::int64_t buffer_first_ = 0;
  std::size_t buffer_records_ = 0;
};

template <typename Visit>
void BirthdayFile::ScanToEnd(Visit&& visit) {
  InvalidateBuffer();
  // The block is sized from the file's size as last seen (the open, or the
  // last count asked): a small file does not make a run touch (and zero)
  // 128 KiB it never fills. A file grown since is read on to its end all the
  // same.
  const std::int64_t expected = file_.KnownRecordCount() - position_ + 1;
  const std::size_t block = static_cast<std::size_t>(
      std::clamp<std::int64_t>(expected, 1, static_cast<std::int64_t>(kReadAheadRecords)));
  if (buffer_.size() < block * kBirthdayRecordSize) buffer_.resize(block * kBirthdayRecordSize);
  const std::span<std::uint8_t> into(buffer_.data(), block * kBirthdayRecordSize);
  for (;;) {
    const std::size_t got = file_.ReadBlock(position_, into);
    const std::uint8_t* bytes = buffer_.data();
    for (std::size_t i = 0; i < got; ++i, bytes += kBirthdayRecordSize) {
      visit(position_ + static_cast<std::int64_t>(i), BirthdayRecordView(bytes));
    }
    position_ += static_cast<std::int64_t>(got);
    if (got < block) return;
  }
}

}  // namespace natal
