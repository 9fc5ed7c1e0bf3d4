// The few POSIX calls the framework's tests make to set up their files,
// given to the Windows build of the tests (included ahead of every test
// source there). Each follows its POSIX meaning as far as Windows has one;
// where it has none (links without the privilege to make them) the call
// fails as POSIX would, and the test that needs it says so.
#ifndef VELQUIN_TESTS_WIN32_COMPAT_POSIX_COMPAT_H
#define VELQUIN_TESTS_WIN32_COMPAT_POSIX_COMPAT_H

#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#ifndef PATH_MAX
#define PATH_MAX 260
#endif

// A fresh directory from a template ending in XXXXXX; the template is changed
// in place to the directory's name.
char *mkdtemp(char *pattern);
// Windows has no links the tests could rely on: the status of the file itself.
int lstat(const char *path, struct stat *status);
int setenv(const char *name, const char *value, int overwrite);
int unsetenv(const char *name);
// A symbolic link, where the process may make one; -1 otherwise.
int symlink(const char *target, const char *link);
// The absolute form of an existing path; null when it does not exist.
char *realpath(const char *path, char *resolved);
// Not the administrator: tests that need an unreadable file try to make one.
inline unsigned geteuid() { return 1000; }
// truncate with a 64-bit size (the runtime's own takes 32 bits).
inline int truncate(const char *path, long long size) { return truncate64(path, size); }
// POSIX mkdir with its mode, which Windows has no use for.
inline int mkdir(const char *path, int) { return _mkdir(path); }

#endif  // VELQUIN_TESTS_WIN32_COMPAT_POSIX_COMPAT_H
