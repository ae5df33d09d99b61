// Files of fixed-size records, as DOS typed files: a position counted in
// records, positioned reads and writes, a record count that is the size
// divided by the record size (a partial last record is never counted).
//
// Every operation that fails throws RunTimeError with the DOS number, except
// TryOpen, whose callers test the result. Reading at the end, or a short
// record, is error 100.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/lock_wait.h"

namespace natal {

enum class OpenMode {
  kReadOnly,
  kReadWrite,
  kCreateNew,  // create an empty file (fails with 5 when it exists), read-write
};

class TypedFile {
 public:
  explicit TypedFile(std::size_t record_size);
  ~TypedFile();
  TypedFile(const TypedFile&) = delete;
  TypedFile& operator=(const TypedFile&) = delete;

  // Opens at position 0. Returns 0 or the DOS error number; nothing thrown.
  int TryOpen(std::string_view dos_name, OpenMode mode);
  void Open(std::string_view dos_name, OpenMode mode);  // throws on failure
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  std::size_t record_size() const { return record_size_; }
  std::int64_t RecordCount() const;  // size / record size, read afresh
  // The count as last seen (at the open or the last RecordCount), without
  // a system call: for sizing a read, never for deciding what is there.
  std::int64_t KnownRecordCount() const { return known_records_; }
  std::int64_t Position() const { return position_; }
  void Seek(std::int64_t index);  // 0 <= index (may be past the end)

  // Reads one record at the position into `record` (record_size bytes), and
  // moves on by one. Error 100 at the end or for a short record.
  void Read(std::span<std::uint8_t> record);
  // Writes one record at the position and moves on by one.
  void Write(std::span<const std::uint8_t> record);
  // Reads up to `out.size() / record_size` whole records from `index` with
  // as few system calls as possible; returns how many whole records were
  // read (0 at the end). Does not move the position.
  std::size_t ReadBlock(std::int64_t index, std::span<std::uint8_t> out) const;
  // Cuts the file at the position (the DOS Truncate).
  void Truncate();

  // How this file waits for a lock another process holds (lock_wait.h);
  // plain steps until one is set.
  void set_lock_wait(LockWaitWatch watch) { lock_wait_ = std::move(watch); }

  // An exclusive advisory lock on the whole file (open-file-description
  // lock), held for the life of the object. Waits until it is granted, in
  // the file's watched steps, so the wait never deafens the program.
  class ExclusiveLock {
   public:
    explicit ExclusiveLock(TypedFile& file);
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

   private:
    TypedFile& file_;
  };

  const std::string& host_path() const { return host_path_; }

 private:
  std::size_t record_size_;
  int fd_ = -1;
  std::int64_t position_ = 0;
  mutable std::int64_t known_records_ = 0;
  std::string host_path_;
  LockWaitWatch lock_wait_;
};

}  // namespace natal
