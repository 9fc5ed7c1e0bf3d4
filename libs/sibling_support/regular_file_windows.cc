// RegularFile on Windows: the path's UTF-16 form opened with the C runtime
// (a descriptor, as on Linux, read at offsets with pread_windows.h). There
// are no FIFOs among Windows files, but a device name ("CON", "NUL",
// "\\.\pipe\...") opens as something else than a disk file: refused, like a
// link when links are not to be followed.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <utility>

#include "common/platform.h"
#include "sibling_support/regular_file.h"

namespace velquin::sibling {
namespace {

std::optional<std::wstring> widePathOf(const char *utf8Path) {
  std::optional<std::u16string> wide = utf8ToWide(utf8Path);
  if (!wide) return std::nullopt;
  return std::wstring(wide->begin(), wide->end());
}

bool isLink(const std::wstring &path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::string ansiOf(const std::wstring &wide) {
  int bytes = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow.data(), bytes, nullptr, nullptr) != bytes) return {};
  narrow.resize(static_cast<std::size_t>(bytes) - 1);
  return narrow;
}

// Whether the narrow (ANSI) name converts back to the wide one unchanged:
// then the library's narrow open reaches this file.
bool namesTheSameFile(const std::string &narrow, const std::wstring &wide) {
  int units = MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, nullptr, 0);
  if (units <= 0) return false;
  std::wstring back(static_cast<std::size_t>(units), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, back.data(), units) != units) return false;
  back.resize(static_cast<std::size_t>(units) - 1);
  return back == wide;
}

}  // namespace

std::optional<RegularFile> RegularFile::open(const char *path, bool followLinks) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  std::optional<std::wstring> wide = widePathOf(path);
  if (!wide || wide->empty()) return std::nullopt;
  if (!followLinks && isLink(*wide)) return std::nullopt;
  int fd = _wopen(wide->c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return std::nullopt;
  struct _stat64 status {};
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (_fstat64(fd, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG || GetFileType(handle) != FILE_TYPE_DISK) {
    _close(fd);
    return std::nullopt;
  }
  return RegularFile(fd, static_cast<uint64_t>(status.st_size));
}

RegularFile::RegularFile(RegularFile &&other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

RegularFile &RegularFile::operator=(RegularFile &&other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) _close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) _close(fd_);
}

std::optional<std::string> RegularFile::readAll(uint64_t limit) const {
  if (size_ > limit) return std::nullopt;
  std::string data(static_cast<std::size_t>(size_), '\0');
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t got = ::pread(fd_, data.data() + done, data.size() - done, static_cast<int64_t>(done));
    if (got < 0) return std::nullopt;
    if (got == 0) break;  // the file shrank meanwhile: what is there
    done += static_cast<std::size_t>(got);
  }
  data.resize(done);
  return data;
}

std::string RegularFile::readAt(uint64_t offset, std::size_t length) const {
  std::string data(length, '\0');
  std::size_t done = 0;
  while (done < length) {
    ssize_t got = ::pread(fd_, data.data() + done, length - done, static_cast<int64_t>(offset + done));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  data.resize(done);
  return data;
}

bool isReadableRegularFile(const char *path) { return RegularFile::open(path).has_value(); }

// Libraries that open by name (Exiv2) take narrow names, which Windows reads
// in the ANSI code page. A name the code page cannot hold is given in its
// short (8.3) form, which is ASCII, where the volume keeps short names.
std::string libraryOpenNameOf(const RegularFile & /*file*/, const char *path) {
  std::optional<std::string> narrow = narrowPathOf(path);
  std::optional<std::wstring> wide = widePathOf(path);
  if (narrow && wide && namesTheSameFile(*narrow, *wide)) return *narrow;
  if (wide) {
    std::wstring shortName(32768, L'\0');
    DWORD length = GetShortPathNameW(wide->c_str(), shortName.data(), static_cast<DWORD>(shortName.size()));
    if (length > 0 && length < shortName.size()) {
      shortName.resize(length);
      std::string narrowShort = ansiOf(shortName);
      if (namesTheSameFile(narrowShort, shortName)) return narrowShort;
    }
  }
  return narrow ? *narrow : std::string(path);
}

}  // namespace velquin::sibling
