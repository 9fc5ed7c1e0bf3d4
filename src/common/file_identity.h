// What tells one state of a file from another, and one file from another:
// its status at full resolution (size, modification and change time in
// nanoseconds, inode and device) and a fingerprint of its content. The
// framework keeps them for each imported file (store/file_state.h) to see a
// change within one second and to recognise a file that moved.
#ifndef VELQUIN_COMMON_FILE_IDENTITY_H
#define VELQUIN_COMMON_FILE_IDENTITY_H

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

struct FileIdentity {
  uint64_t size = 0;
  int64_t modificationNs = 0;  // since the epoch
  int64_t changeNs = 0;        // the inode's change time (Windows: the change time, else the creation time)
  uint64_t inode = 0;          // 0 where the platform has none (Windows: the file index)
  uint64_t device = 0;         // Windows: the volume's serial number
  bool isRegular = false;

  // Unchanged: every fact agrees.
  bool sameState(const FileIdentity &other) const {
    return size == other.size && modificationNs == other.modificationNs && changeNs == other.changeNs &&
           inode == other.inode && device == other.device;
  }
  // The same file on the same device, whatever its name.
  bool sameFile(const FileIdentity &other) const {
    return inode != 0 && inode == other.inode && device == other.device;
  }
};

// The status of the file at a UTF-8 path, or nothing; `error` (when given)
// gets the error number of a failed status call (0 otherwise; on Windows the
// errno that stands for the system's error, common/windows_errors.h).
std::optional<FileIdentity> identityOf(const char *utf8Path, int *error = nullptr);

// A hash of the file's first and last 64 KiB and its size (XXH3-128, the same
// on every platform), as hexadecimal text; nothing when the file cannot be
// read or is no regular file.
std::optional<std::string> contentFingerprintOf(const char *utf8Path);

// Whether a failed status or open call says that the file is out of reach
// (its file system answers with an I/O or network error, or is gone), not
// that it is absent: EIO, ETIMEDOUT, EHOSTDOWN, ENOTCONN, ESTALE, ENODEV,
// ENXIO, ENOMEDIUM, the network's own errors.
bool meansUnreachable(int error);

// The test seam of the file-system probes above and of fileExistsWithError:
// a function of the process named velquin_test_file_probe_fault (found by
// name once per framework start, as the siblings' optional entry points
// are), int (*)(const char *utf8Path), answering an error number that the
// probe of that path fails with, or 0 to probe the file for real. Without
// such a function the probes are the platform's calls alone.
void findFileProbeFault();
int injectedProbeFault(const char *utf8Path);

// fileExists with the reason of a failure: true when the file opens; false
// with `error` set to the error number of the failed open (or of the
// injected fault), 0 when it opened but is no regular file.
bool fileExistsWithError(const char *utf8Path, int &error);

}  // namespace velquin

#endif  // VELQUIN_COMMON_FILE_IDENTITY_H
