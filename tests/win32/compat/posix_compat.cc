/*
 * Builds a handful of POSIX calls on Win32 and the C runtime, turning their outcomes into 0 or -1,
 * or into a null pointer where text is returned. wideOf prepares the names for symlink, and
 * timevalOf the times for getrusage.
 */
#include "posix_compat.h"

#include <windows.h>

#include <cstring>
#include <random>
#include <string>

#include "sys/resource.h"

namespace {

std::wstring wideOf(const char *text) {
  int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (units <= 0) return std::wstring();
  // The length -1 makes the count include the terminator: "abc" gives 4 units, and the resize
  // below cuts the string back to 3.
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), units);
  wide.resize(static_cast<std::size_t>(units) - 1);
  return wide;
}

timeval timevalOf(const FILETIME &time) {
  ULARGE_INTEGER ticks;  // 100 ns units
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  timeval value;
  // 15000000 ticks are 1 second, and the remaining 5000000 become 500000 microseconds.
  value.tv_sec = static_cast<long>(ticks.QuadPart / 10000000ULL);
  value.tv_usec = static_cast<long>((ticks.QuadPart % 10000000ULL) / 10ULL);
  return value;
}

}  // namespace

char *mkdtemp(char *pattern) {
  std::size_t length = std::strlen(pattern);
  if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) return nullptr;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = length - 6; i < length; ++i) pattern[i] = kLetters[random() % (sizeof(kLetters) - 1)];
    // _mkdir fails on an existing name, so success means that the directory is new; any failure
    // leads to another name, up to 100 times.
    if (_mkdir(pattern) == 0) return pattern;
  }
  return nullptr;
}

int lstat(const char *path, struct stat *status) { return stat(path, status); }

int setenv(const char *name, const char *value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

// An empty value makes _putenv_s remove the variable.
int unsetenv(const char *name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

int symlink(const char *target, const char *link) {
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  // Windows takes the link's name first, the reverse of POSIX.
  return CreateSymbolicLinkW(wideOf(link).c_str(), wideOf(target).c_str(), kUnprivileged) ? 0 : -1;
}

char *realpath(const char *path, char *resolved) {
  // _fullpath only works on the text of the path, so existence is checked first.
  if (path == nullptr || _access(path, 0) != 0) return nullptr;
  return _fullpath(resolved, path, PATH_MAX);
}

int getrusage(int, struct rusage *usage) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  usage->ru_utime = timevalOf(user);
  usage->ru_stime = timevalOf(kernel);
  return 0;
}
