/* The anchor for a whole door run: the least a program can do for the
 * door's file work of a local QuickBBS run, in C, and the same screen bytes
 * in one write. Run in the door directory, as the door is:
 *
 *   mini_door
 *
 * reads Natal-K.Cfg (line 1 the QuickBBS directory, a drive X: mapped by
 * NATAL_DRIVE_X; line 2 the flag), DORINFO1.DEF (the caller), EXITINFO.BBS,
 * SYSINFO.BBS (the last caller), USERS.BBS (the last caller's flag cleared
 * in place), scans Natal-K.Dat once for the caller and today's birthdays,
 * writes the local copy the door writes to standard output (welcome, header,
 * greetings, pause notice, goodbye) with one write, and appends the login
 * line to SYSTEM.LOG. The board's files are named as they are spelt on the
 * sample board; there is no case-blind lookup, no pause and no status bar:
 * what is left is the work itself.
 *
 *   mini_door --waits
 *
 * also holds the door's two waits where the door holds them (5.6 s after
 * the pause notice, 0.3 s after the goodbye, the screen written before
 * each): a process that wakes from a long sleep pays for it in CPU, and the
 * door must wait. */
#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kRecord = 39, kUserRecord = 158, kUserFlags = 120 };

static char *screen;
static size_t screen_length, screen_room;
static int colour = -1;

static void die(const char *what) {
  perror(what);
  exit(1);
}

/* The whole of a small file, NUL-ended; its size in *length. */
static char *slurp(const char *path, size_t *length) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) die(path);
  struct stat st;
  if (fstat(fd, &st) != 0) die(path);
  char *data = malloc((size_t)st.st_size + 1);
  if (!data) die("malloc");
  const ssize_t got = read(fd, data, (size_t)st.st_size);
  if (got < 0) die(path);
  close(fd);
  data[got] = 0;
  if (length) *length = (size_t)got;
  return data;
}

/* Line n (1-based) of DOS text, without its line end. */
static void line_of(const char *text, int n, char *out, size_t limit) {
  while (--n > 0 && *text) {
    text += strcspn(text, "\r\n");
    if (*text == '\r') ++text;
    if (*text == '\n') ++text;
  }
  size_t length = strcspn(text, "\r\n");
  if (length >= limit) length = limit - 1;
  memcpy(out, text, length);
  out[length] = 0;
}

static void put(const char *bytes, size_t length) {
  if (screen_length + length > screen_room) {
    screen_room = 2 * (screen_length + length) + 4096;
    screen = realloc(screen, screen_room);
    if (!screen) die("realloc");
  }
  memcpy(screen + screen_length, bytes, length);
  screen_length += length;
}

static void puts_text(const char *text) { put(text, strlen(text)); }

/* CP437 text as UTF-8: ASCII as it is, the few marks the door uses. */
static void cp437(const char *text) {
  for (; *text; ++text) {
    switch ((unsigned char)*text) {
      case 0xAE: puts_text("\xC2\xAB"); break; /* « */
      case 0xAF: puts_text("\xC2\xBB"); break; /* » */
      case 0xF9: puts_text("\xE2\x88\x99"); break; /* ∙ */
      case 0xF3: puts_text("\xE2\x89\xA4"); break; /* ≤ */
      case 0xF2: puts_text("\xE2\x89\xA5"); break; /* ≥ */
      default: put(text, 1);
    }
  }
}

/* The door's colour sequence, sent only when the colour changes. */
static void text(int foreground, const char *body) {
  static const int ansi[8] = {30, 34, 32, 36, 31, 35, 33, 37};
  if (foreground != colour) {
    char sequence[32];
    const int length = snprintf(sequence, sizeof sequence, "\33[0;%d;%d;40m", foreground >= 8,
                                ansi[foreground & 7]);
    put(sequence, (size_t)length);
    colour = foreground;
  }
  cp437(body);
}

static void line(int foreground, const char *body) {
  text(foreground, body);
  puts_text("\r\n");
}

static int age_of(const struct tm *now, int year) {
  const int full_year = now->tm_year + 1900;
  const int two_digit = full_year >= 1990 && full_year <= 2030 ? full_year - 1900 : full_year;
  if (year < 0 || year > 99) return -1;
  int age = two_digit - year;
  if (age >= 0 && age <= 99) return age;
  age = full_year - (2000 + year <= full_year ? 2000 + year : 1900 + year);
  return age >= 0 && age <= 99 ? age : -1;
}

static void greet(const struct tm *now, const unsigned char *record) {
  char name[40], tail[32];
  size_t length = record[0] > 35 ? 35 : record[0];
  memcpy(name, record + 1, length);
  name[length] = 0;
  text(14, "\xAE ");
  text(15, "Happy Birthday to ");
  text(15, name);
  const int age = age_of(now, record[38]);
  if (age >= 0) {
    snprintf(tail, sizeof tail, ", %d year%s %s !", age, age <= 1 ? "" : "s",
             age == 71 || age >= 91 ? "Old" : "old");
    text(15, tail);
  }
  line(14, " \xAF");
}

int main(int argc, char **argv) {
  const int waits = argc > 1 && strcmp(argv[1], "--waits") == 0;
  static const char *weekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                   "Thursday", "Friday", "Saturday"};
  static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char path_line[256], flag_line[16], qbbs[512], path[600];
  char *config = slurp("Natal-K.Cfg", NULL);
  line_of(config, 1, path_line, sizeof path_line);
  line_of(config, 2, flag_line, sizeof flag_line);
  free(config);
  const char *rest = path_line;
  qbbs[0] = 0;
  if (isalpha((unsigned char)path_line[0]) && path_line[1] == ':') {
    const char drive[] = {'N', 'A', 'T', 'A', 'L', '_', 'D', 'R', 'I', 'V', 'E', '_',
                          (char)toupper((unsigned char)path_line[0]), 0};
    const char *root = getenv(drive);
    if (!root) die(drive);
    snprintf(qbbs, sizeof qbbs, "%s", root);
    rest = path_line + 2;
  }
  for (char *p = qbbs + strlen(qbbs); *rest; ++rest) *p++ = *rest == '\\' ? '/' : *rest, *p = 0;
  if (qbbs[strlen(qbbs) - 1] != '/') strcat(qbbs, "/");

  /* The caller: lines 7 and 8 of the drop file, capitalised as the door does. */
  snprintf(path, sizeof path, "%sDORINFO1.DEF", qbbs);
  char *dorinfo = slurp(path, NULL);
  char first[64], last[64], caller[130];
  line_of(dorinfo, 7, first, sizeof first);
  line_of(dorinfo, 8, last, sizeof last);
  free(dorinfo);
  snprintf(caller, sizeof caller, "%s %s", first, last);
  for (char *p = caller; *p; ++p) {
    *p = (char)(p == caller || p[-1] == ' ' ? toupper((unsigned char)*p)
                                            : tolower((unsigned char)*p));
  }
  caller[35] = 0;

  size_t size;
  snprintf(path, sizeof path, "%sEXITINFO.BBS", qbbs);
  free(slurp(path, &size));

  snprintf(path, sizeof path, "%sSYSINFO.BBS", qbbs);
  unsigned char *sysinfo = (unsigned char *)slurp(path, &size);
  char last_caller[40];
  const size_t last_length = size > 40 && sysinfo[4] <= 35 ? sysinfo[4] : 0;
  memcpy(last_caller, sysinfo + 5, last_length);
  last_caller[last_length] = 0;
  free(sysinfo);

  /* The last caller's flag cleared, the record written back in place. */
  const int flag = flag_line[0] >= 'A' && flag_line[0] <= 'D' && flag_line[1] >= '1' &&
                           flag_line[1] <= '8'
                       ? (flag_line[0] - 'A') * 8 + (flag_line[1] - '1')
                       : -1;
  snprintf(path, sizeof path, "%sUSERS.BBS", qbbs);
  const int users_fd = open(path, O_RDWR | O_CLOEXEC);
  if (users_fd < 0) die(path);
  struct stat st;
  if (fstat(users_fd, &st) != 0) die(path);
  unsigned char *users = malloc((size_t)st.st_size + 1);
  const ssize_t users_size = pread(users_fd, users, (size_t)st.st_size, 0);
  if (users_size < 0) die(path);
  for (ssize_t at = 0; flag >= 0 && at + kUserRecord <= users_size; at += kUserRecord) {
    if (users[at] == last_length && strncasecmp((char *)users + at + 1, last_caller,
                                                last_length) == 0) {
      users[at + kUserFlags + flag / 8] &= (unsigned char)~(1u << (flag % 8));
      if (pwrite(users_fd, users + at, kUserRecord, at) != kUserRecord) die(path);
      break;
    }
  }
  free(users);
  close(users_fd);

  text(4, "");
  text(15, "Welcome to");
  text(12, " \xF9");
  text(15, "Wickwell");
  text(12, "\xF9");
  text(15, " v");
  text(15, "4.35, ");
  text(15, caller);
  line(4, "");
  text(4, "");
  line(15, " ");
  text(15, "Thanks");
  line(15, " for using Wickwell !");
  puts_text("\r\n");

  const time_t clock = time(NULL);
  struct tm now;
  localtime_r(&clock, &now);
  char stamp[64];
  text(15, "Birthday Greetings from ");
  text(15, "the ");
  text(15, weekdays[now.tm_wday]);
  text(15, " ");
  text(10, "\xF3 ");
  snprintf(stamp, sizeof stamp, "%02d-%s-%02d, %02d:%02d", now.tm_mday, months[now.tm_mon],
           (now.tm_year + 1900) % 100, now.tm_hour, now.tm_min);
  text(15, stamp);
  line(10, " \xF2");
  line(15, " ");

  /* One pass over Natal-K.Dat: the caller looked up, today's greeted. */
  const int data_fd = open("Natal-K.Dat", O_RDWR | O_CLOEXEC);
  if (data_fd < 0) die("Natal-K.Dat");
  static unsigned char block[kRecord * 3360]; /* 128 KiB a read, as the door */
  const size_t caller_length = strlen(caller);
  int found = 0, born = 0;
  for (;;) {
    const ssize_t got = read(data_fd, block, sizeof block);
    if (got < 0) die("Natal-K.Dat");
    for (ssize_t at = 0; at + kRecord <= got; at += kRecord) {
      const unsigned char *r = block + at;
      if (r[0] == caller_length && memcmp(r + 1, caller, caller_length) == 0) found = 1;
      if (r[36] == now.tm_mday && r[37] == now.tm_mon + 1) {
        greet(&now, r);
        born = 1;
      }
    }
    if ((size_t)got < sizeof block) break;
  }
  close(data_fd);
  if (!found) fputs("mini_door: the caller is not on file\n", stderr);
  if (!born) {
    text(14, "\xAE");
    text(15, " No Birthdays Today !");
    line(14, " \xAF");
  }
  line(15, " ");
  text(11, "\xAF \xAF ");
  text(15, "Please don't move");
  text(12, " FIVE");
  text(15, " seconds to look birthdays. Thanks !");
  line(11, " \xAE \xAE");
  /* With --waits the screen goes out where the door's waits are. */
  size_t sent = 0;
  if (waits) {
    const struct timespec pause = {5, 600000000};
    if (write(1, screen, screen_length) != (ssize_t)screen_length) die("write");
    sent = screen_length;
    nanosleep(&pause, NULL);
  }
  line(15, " ");
  line(10, "Please wait, returning to QuickBBS ...");
  if (write(1, screen + sent, screen_length - sent) != (ssize_t)(screen_length - sent)) {
    die("write");
  }
  if (waits) {
    const struct timespec goodbye = {0, 300000000};
    nanosleep(&goodbye, NULL);
  }

  char log_line[128];
  const int log_length =
      snprintf(log_line, sizeof log_line, "%02d-%s-%02d %02d:%02d  > %s login Wickwell v4.35\r\n",
               now.tm_mday, months[now.tm_mon], (now.tm_year + 1900) % 100, now.tm_hour,
               now.tm_min, caller);
  snprintf(path, sizeof path, "%sSYSTEM.LOG", qbbs);
  const int log_fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (log_fd < 0) die(path);
  if (write(log_fd, log_line, (size_t)log_length) != log_length) die(path);
  close(log_fd);
  return 0;
}
