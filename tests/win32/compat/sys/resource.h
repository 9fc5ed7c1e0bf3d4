// getrusage for the Windows build of the tests: the process's user and
// kernel time, which is all the tests read.
#ifndef VELQUIN_TESTS_WIN32_COMPAT_SYS_RESOURCE_H
#define VELQUIN_TESTS_WIN32_COMPAT_SYS_RESOURCE_H

#include <sys/time.h>

#define RUSAGE_SELF 0

struct rusage {
  struct timeval ru_utime;
  struct timeval ru_stime;
};

int getrusage(int who, struct rusage *usage);

#endif  // VELQUIN_TESTS_WIN32_COMPAT_SYS_RESOURCE_H
