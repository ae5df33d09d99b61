/*
 * Checks how a failed call's errno becomes a DOS or run-time error number, and how an error with
 * such a number is reported as a single line of text.
 */
#include "platform/program_exit.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace natal {
namespace {

TEST(DosErrorFromErrno, Table) {
  struct Case {
    int err;
    IoDirection direction;
    // Tells a missing file from a missing directory on the way to it: ENOENT gives 2 when the last
    // part of the path failed and 3 when an earlier part did.
    bool last_component;
    int expected;
  };
  // For EIO and ENXIO the direction decides: 160 when writing, 161 when reading.
  const Case cases[] = {
      {ENOENT, IoDirection::kOpen, true, 2},    {ENOENT, IoDirection::kOpen, false, 3},
      {ENOTDIR, IoDirection::kOpen, true, 3},   {EMFILE, IoDirection::kOpen, true, 4},
      {ENFILE, IoDirection::kOpen, true, 4},    {EACCES, IoDirection::kOpen, true, 5},
      {EPERM, IoDirection::kWrite, true, 5},    {EROFS, IoDirection::kOpen, true, 5},
      {EISDIR, IoDirection::kOpen, true, 5},    {ETXTBSY, IoDirection::kOpen, true, 5},
      {EEXIST, IoDirection::kOpen, true, 5},    {ENOSPC, IoDirection::kWrite, true, 101},
      {EDQUOT, IoDirection::kWrite, true, 101}, {EFBIG, IoDirection::kWrite, true, 101},
      {EIO, IoDirection::kWrite, true, 160},    {EIO, IoDirection::kRead, true, 161},
      {ENXIO, IoDirection::kWrite, true, 160},  {ENXIO, IoDirection::kRead, true, 161},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.err, c.direction, c.last_component), c.expected)
        << "errno " << c.err;
  }
}

TEST(RunTimeError, ReportLineIsOneLineWithThreeDigits) {
  EXPECT_EQ(RunTimeError(2, "/srv/qbbs/System.Log").ReportLine(),
            "Runtime error 002: file not found: /srv/qbbs/System.Log");
  const RunTimeError error(101, "Natal-K.Dat");
  EXPECT_EQ(error.number(), 101);
  EXPECT_EQ(error.ReportLine().find('\n'), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // line begins with this text.
  EXPECT_EQ(error.ReportLine().rfind("Runtime error 101: ", 0), 0u);
}

}  // namespace
}  // namespace natal
