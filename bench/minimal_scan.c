/* The anchor for the door's scan of Natal-K.Dat: the least a program can do
 * to look at every record's name and date, in C. It reads the file in large
 * blocks and, for each 39-byte record (a counted name in 36 bytes, then day
 * and month), compares the name with one and the date with another.
 *
 *   minimal_scan FILE NAME DAY MONTH
 *
 * prints the records named NAME and the records born on DAY/MONTH. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kRecord = 39, kBlockRecords = 26886 }; /* about 1 MiB a read */

static unsigned char block[kRecord * kBlockRecords];

int main(int argc, char **argv) {
  if (argc != 5) {
    fputs("usage: minimal_scan FILE NAME DAY MONTH\n", stderr);
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  const size_t name_length = strlen(argv[2]);
  const unsigned char day = (unsigned char)atoi(argv[3]);
  const unsigned char month = (unsigned char)atoi(argv[4]);
  long named = 0, born = 0;
  size_t have = 0;
  for (;;) {
    const ssize_t n = read(fd, block + have, sizeof block - have);
    if (n < 0) {
      perror("read");
      return 1;
    }
    have += (size_t)n;
    if (n > 0 && have < sizeof block) continue; /* a short read: fill the block */
    const size_t records = have / kRecord;
    for (size_t i = 0; i < records; ++i) {
      const unsigned char *r = block + i * kRecord;
      if (r[0] == name_length && memcmp(r + 1, argv[2], name_length) == 0) ++named;
      if (r[36] == day && r[37] == month) ++born;
    }
    if (n == 0) break;
    have = 0;
  }
  close(fd);
  printf("%ld named, %ld born\n", named, born);
  return 0;
}
