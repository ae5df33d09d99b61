/*
 * Maps errno values to DOS error numbers, and those numbers to the report line of a RunTimeError.
 * The number chosen when the error is raised is stored in the exception, and its text is looked up
 * only when the report is built. Unlisted values fall through to a default, so both lookups answer
 * for every int.
 */
#include "platform/program_exit.h"

#include <cerrno>
#include <cstdio>
#include <utility>

namespace natal {

int DosErrorFromErrno(int err, IoDirection direction, bool last_component) {
  switch (err) {
    case ENOENT:
      return last_component ? dos_error::kFileNotFound : dos_error::kPathNotFound;
    case ENOTDIR:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return dos_error::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return dos_error::kShortWrite;
    // An open counts as a read here: EIO with kOpen gives 161, and only kWrite gives 160.
    default:
      // EIO and everything DOS has no number for is a device fault, named
      // after the way the data was going.
      return direction == IoDirection::kWrite ? dos_error::kDeviceWriteFault
                                              : dos_error::kDeviceReadFault;
  }
}

const char* DosErrorText(int number) {
  switch (number) {
    case dos_error::kFileNotFound:
      return "file not found";
    case dos_error::kPathNotFound:
      return "path not found";
    case dos_error::kTooManyOpenFiles:
      return "too many open files";
    case dos_error::kAccessDenied:
      return "access denied";
    case dos_error::kReadPastEnd:
      return "read past the end of the file";
    case dos_error::kShortWrite:
      return "short write (disk full?)";
    case dos_error::kFileNotOpen:
      return "file not open";
    case dos_error::kDeviceWriteFault:
      return "device write fault";
    case dos_error::kDeviceReadFault:
      return "device read fault";
    default:
      return "I/O error";
  }
}

RunTimeError::RunTimeError(int number, const std::string& what_failed, std::string cause)
    : std::runtime_error(what_failed), number_(number), cause_(std::move(cause)) {}

std::string RunTimeError::ReportLine() const {
  char head[32];
  // Pads to three digits, so 2 prints as 002; even the longest 32-bit int needs just 28 of the 32
  // bytes.
  std::snprintf(head, sizeof head, "Runtime error %03d: ", number_);
  // what() is the what_failed text given to the base class; cause_ stays out of this line.
  return std::string(head) + DosErrorText(number_) + ": " + what();
}

}  // namespace natal
