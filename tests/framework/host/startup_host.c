/* A host process for the start-up tests that must not run inside the test
 * program: it starts and ends the framework while the file calls that the
 * framework and SQLite make fail on purpose.
 *
 *   velquin_startup_host CONFIG [STARTS [SQL]]
 *
 * Runs VelquinInit(CONFIG) STARTS times (default 1); after each start that
 * answers 0 it runs SQL through VelquinExeQuery, if given, and terminates.
 * Prints "result <VelquinInit's answer> <SQL's answer, or -1>" for each
 * start, between the framework's own log lines. With
 * VELQUIN_HOST_WAIT_FOR_EOF set it first waits until its standard input
 * ends, so that a parent can release several hosts at the same moment.
 *
 * Faults, for the files whose path contains VELQUIN_FAULT_PATH (a database
 * path also matches its journal and the staging file of a new database):
 *   VELQUIN_FAULT_EMFILE_AT=N    the Nth open of such a file fails with EMFILE
 *   VELQUIN_FAULT_READ_ONLY=1    every open for writing fails with EACCES, as
 *                                for a file or directory without write permission
 *   VELQUIN_FAULT_NO_SPACE_FROM=N  the Nth write to such a file and every one
 *                                after it fail with ENOSPC, as on a full disk
 * The functions below stand in for the C library's: an executable's own
 * definitions come first in the dynamic symbol lookup, ahead of the C
 * library and of SQLite's and the framework's calls into it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include "velquin.h"

enum { kTrackedDescriptors = 4096 };

/* The framework's threads open files too. */
static volatile int matchingOpens;
static volatile int matchingWrites;
static unsigned char faultyDescriptor[kTrackedDescriptors];

static long settingOf(const char *name) {
  const char *value = getenv(name);
  return value ? strtol(value, NULL, 10) : 0;
}

static int pathMatches(const char *path) {
  const char *pattern = getenv("VELQUIN_FAULT_PATH");
  return pattern != NULL && *pattern != '\0' && path != NULL && strstr(path, pattern) != NULL;
}

/* Answers -1 with errno set when the open must fail. */
static int openFault(const char *path, int flags) {
  if (!pathMatches(path)) return 0;
  int n = __atomic_add_fetch(&matchingOpens, 1, __ATOMIC_SEQ_CST);
  if (settingOf("VELQUIN_FAULT_EMFILE_AT") == n) {
    errno = EMFILE;
    return -1;
  }
  if (settingOf("VELQUIN_FAULT_READ_ONLY") && (flags & O_ACCMODE) != O_RDONLY) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

static int opened(const char *path, int fd) {
  if (fd >= 0 && fd < kTrackedDescriptors) faultyDescriptor[fd] = (unsigned char)pathMatches(path);
  return fd;
}

static int writeFault(int fd) {
  if (fd < 0 || fd >= kTrackedDescriptors || !faultyDescriptor[fd]) return 0;
  long from = settingOf("VELQUIN_FAULT_NO_SPACE_FROM");
  int n = __atomic_add_fetch(&matchingWrites, 1, __ATOMIC_SEQ_CST);
  if (from > 0 && n >= from) {
    errno = ENOSPC;
    return -1;
  }
  return 0;
}

/* The build hides every symbol unless told otherwise; these must be seen. */
#define VISIBLE __attribute__((visibility("default")))

#define REAL(name, type) ((type)dlsym(RTLD_NEXT, name))

typedef int (*OpenFunction)(const char *, int, ...);
typedef int (*OpenAtFunction)(int, const char *, int, ...);

static mode_t modeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

#define DEFINE_OPEN(name)                                      \
  VISIBLE int name(const char *path, int flags, ...) {         \
    va_list args;                                              \
    va_start(args, flags);                                     \
    mode_t mode = modeOf(flags, args);                         \
    va_end(args);                                              \
    if (openFault(path, flags) != 0) return -1;                \
    return opened(path, REAL(#name, OpenFunction)(path, flags, mode)); \
  }
#define DEFINE_OPENAT(name)                                                 \
  VISIBLE int name(int dir, const char *path, int flags, ...) {             \
    va_list args;                                                           \
    va_start(args, flags);                                                  \
    mode_t mode = modeOf(flags, args);                                      \
    va_end(args);                                                           \
    if (openFault(path, flags) != 0) return -1;                             \
    return opened(path, REAL(#name, OpenAtFunction)(dir, path, flags, mode)); \
  }

DEFINE_OPEN(open)
DEFINE_OPEN(open64)
DEFINE_OPENAT(openat)
DEFINE_OPENAT(openat64)

VISIBLE int close(int fd) {
  if (fd >= 0 && fd < kTrackedDescriptors) faultyDescriptor[fd] = 0;
  return REAL("close", int (*)(int))(fd);
}

VISIBLE ssize_t write(int fd, const void *data, size_t size) {
  if (writeFault(fd) != 0) return -1;
  return REAL("write", ssize_t (*)(int, const void *, size_t))(fd, data, size);
}

VISIBLE ssize_t pwrite(int fd, const void *data, size_t size, off_t offset) {
  if (writeFault(fd) != 0) return -1;
  return REAL("pwrite", ssize_t (*)(int, const void *, size_t, off_t))(fd, data, size, offset);
}

VISIBLE ssize_t pwrite64(int fd, const void *data, size_t size, off64_t offset) {
  if (writeFault(fd) != 0) return -1;
  return REAL("pwrite64", ssize_t (*)(int, const void *, size_t, off64_t))(fd, data, size, offset);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s CONFIG [STARTS [SQL]]\n", argv[0]);
    return 2;
  }
  int starts = argc > 2 ? atoi(argv[2]) : 1;
  const char *sql = argc > 3 ? argv[3] : NULL;
  if (getenv("VELQUIN_HOST_WAIT_FOR_EOF")) {
    char byte;
    while (read(0, &byte, 1) > 0) {
    }
  }
  for (int i = 0; i < starts; ++i) {
    ResultCode started = VelquinInit(argv[1], NULL);
    ResultCode ran = -1;
    if (started == 0) {
      if (sql) ran = VelquinExeQuery(sql);
      VelquinTerminate();
    }
    printf("result %d %d\n", (int)started, (int)ran);
    fflush(stdout);
  }
  return 0;
}
