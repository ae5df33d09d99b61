#include "common/birthday_file.h"

#include <cstring>
#include <span>

#include "platform/program_exit.h"

namespace natal {
namespace {

using RecordBytes = std::array<std::uint8_t, kBirthdayRecordSize>;

bool NameEquals(const std::uint8_t* record, std::string_view name) {
  return BirthdayRecordView(record).name() == name;
}

}  // namespace

BirthdayFile::BirthdayFile() : file_(kBirthdayRecordSize) {}

OpenResult BirthdayFile::OpenOrCreate(std::string_view dos_name) {
  Close();
  int error = file_.TryOpen(dos_name, OpenMode::kReadWrite);
  if (error == 0) return OpenResult::kOpened;
  // Only a file that is truly absent is created, and never by truncating:
  // an existing file we may not open must keep its records.
  if (error != dos_error::kFileNotFound) return OpenResult::kFailed;
  error = file_.TryOpen(dos_name, OpenMode::kCreateNew);
  if (error == 0) return OpenResult::kCreated;
  // Another node may have created it between our two opens; use theirs.
  if (file_.TryOpen(dos_name, OpenMode::kReadWrite) == 0) return OpenResult::kOpened;
  return OpenResult::kFailed;
}

bool BirthdayFile::OpenExisting(std::string_view dos_name) {
  Close();
  return file_.TryOpen(dos_name, OpenMode::kReadWrite) == 0;
}

int BirthdayFile::OpenForReading(std::string_view dos_name) {
  Close();
  return file_.TryOpen(dos_name, OpenMode::kReadOnly);
}

std::int64_t BirthdayFile::RecordCount() const { return file_.RecordCount(); }

void BirthdayFile::SeekTo(std::int64_t index) {
  if (index < 0) {
    throw RunTimeError(dos_error::kReadPastEnd,
                       "seek before the first record: " + file_.host_path());
  }
  position_ = index;
  // A seek starts a new pass; it should see what others wrote since the last.
  InvalidateBuffer();
}

void BirthdayFile::InvalidateBuffer() {
  buffer_first_ = 0;
  buffer_records_ = 0;
}

void BirthdayFile::FillBuffer() {
  buffer_.resize(kReadAheadRecords * kBirthdayRecordSize);
  buffer_first_ = position_;
  buffer_records_ = file_.ReadBlock(position_, buffer_);
}

bool BirthdayFile::InBuffer() const {
  return position_ >= buffer_first_ &&
         position_ < buffer_first_ + static_cast<std::int64_t>(buffer_records_);
}

bool BirthdayFile::AtEnd() const { return !InBuffer() && position_ >= RecordCount(); }

const std::uint8_t* BirthdayFile::BufferedRecord() {
  // Past the buffer, read again: records other nodes appended since it was
  // filled are found there.
  if (!InBuffer()) FillBuffer();
  if (!InBuffer()) return nullptr;
  return buffer_.data() + static_cast<std::size_t>(position_ - buffer_first_) * kBirthdayRecordSize;
}

void BirthdayFile::ReadNext(BirthdayRecord& record) {
  const std::uint8_t* bytes = BufferedRecord();
  if (bytes == nullptr) {
    // At the end or a torn last record: the typed read reports error 100.
    RecordBytes raw;
    file_.Seek(position_);
    file_.Read(raw);
    record.AssignFromBytes(raw);
    ++position_;
    return;
  }
  record.AssignFromBytes(
      std::span<const std::uint8_t, kBirthdayRecordSize>(bytes, kBirthdayRecordSize));
  ++position_;
}

void BirthdayFile::ReadAt(std::int64_t index, BirthdayRecord& record) {
  SeekTo(index);
  record = ReadSlot(index);
  position_ = index + 1;
}

bool BirthdayFile::FindByName(std::string_view name) {
  while (const std::uint8_t* bytes = BufferedRecord()) {
    ++position_;
    if (NameEquals(bytes, name)) return true;
  }
  return false;
}

void BirthdayFile::WriteSlot(std::int64_t index, const BirthdayRecord& record) {
  RecordBytes raw;
  record.ToBytes(raw);
  file_.Seek(index);
  file_.Write(raw);
}

BirthdayRecord BirthdayFile::ReadSlot(std::int64_t index) {
  RecordBytes raw;
  file_.Seek(index);
  file_.Read(raw);
  return BirthdayRecord::FromBytes(raw);
}

bool BirthdayFile::SlotHolds(std::int64_t index, std::int64_t count, const BirthdayRecord& shown) {
  return index >= 0 && index < count && ReadSlot(index).SameNameAndDate(shown);
}

void BirthdayFile::AppendSlot(std::int64_t count, const BirthdayRecord& record) {
  try {
    WriteSlot(count, record);
  } catch (const RunTimeError&) {
    // A write cut short (a full disk) left part of a record: cut back to
    // the whole records, under the same lock, so that no reader or writer
    // sees the stray bytes. The write's error is the one reported.
    try {
      file_.Seek(count);
      file_.Truncate();
    } catch (const RunTimeError&) {
    }
    throw;
  }
}

bool BirthdayFile::AppendUnlessNamed(const BirthdayRecord& record) {
  TypedFile::ExclusiveLock lock(file_);
  const std::int64_t count = file_.RecordCount();
  // From the first record, not from where the caller's scan ended: a delete
  // moves the last record into the deleted one's slot, which the scan may
  // have passed, and leaves the count as the scan saw it after an add. The
  // rewind drops the read-ahead, so the disk is read as it is under the
  // lock. Once per new name: the cost does not matter.
  Rewind();
  if (FindByName(record.name())) {
    position_ = count;
    return false;
  }
  AppendSlot(count, record);
  position_ = count + 1;
  return true;
}

void BirthdayFile::RemoveLocked(std::int64_t index, std::int64_t count, BirthdayRecord& moved) {
  position_ = count;
  moved = ReadSlot(count - 1);
  if (index != count - 1) WriteSlot(index, moved);
  file_.Seek(count - 1);
  file_.Truncate();
  position_ = count - 1;
}

bool BirthdayFile::WriteAtIfUnchanged(std::int64_t index, const BirthdayRecord& shown,
                                      const BirthdayRecord& record) {
  InvalidateBuffer();
  TypedFile::ExclusiveLock lock(file_);
  if (!SlotHolds(index, file_.RecordCount(), shown)) return false;
  WriteSlot(index, record);
  position_ = index + 1;
  return true;
}

bool BirthdayFile::RemoveAtIfUnchanged(std::int64_t index, const BirthdayRecord& shown,
                                       BirthdayRecord& moved) {
  InvalidateBuffer();
  TypedFile::ExclusiveLock lock(file_);
  const std::int64_t count = file_.RecordCount();
  if (!SlotHolds(index, count, shown)) return false;
  RemoveLocked(index, count, moved);
  return true;
}

void BirthdayFile::Close() {
  if (file_.IsOpen()) file_.Close();
  position_ = 0;
  InvalidateBuffer();
}

}  // namespace natal
