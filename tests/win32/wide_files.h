// Files with non-ASCII names for the Windows tests, made and checked through
// their UTF-16 names: the narrow C runtime calls would take the UTF-8 bytes
// as ANSI code page text and name a different file.
#ifndef VELQUIN_TESTS_WIN32_WIDE_FILES_H
#define VELQUIN_TESTS_WIN32_WIDE_FILES_H

#include <windows.h>

#include <string>

namespace velquin::testing {

inline std::wstring wideName(const std::string &utf8) {
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(units > 0 ? units : 1, L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, wide.data(), units);
  wide.resize(wide.size() - 1);
  return wide;
}

// Writes `size` bytes to the file named by the UTF-8 path.
inline bool writeWideFile(const std::string &utf8Path, unsigned long long size) {
  HANDLE file = CreateFileW(wideName(utf8Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  bool sized = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  return CloseHandle(file) && sized;
}

inline bool wideExists(const std::string &utf8Path) {
  return GetFileAttributesW(wideName(utf8Path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool wideIsDirectory(const std::string &utf8Path) {
  DWORD attributes = GetFileAttributesW(wideName(utf8Path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_WIN32_WIDE_FILES_H
