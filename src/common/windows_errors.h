// Windows only: the error number (errno) that stands for a Win32 error code,
// so that the framework's file probes answer in one vocabulary on every
// platform (common/file_identity.h: meansUnreachable, "no such file"). The
// C runtime's own mapping turns most network and device errors into EINVAL
// or ENOENT, which would tell an unplugged drive from a deleted file no more.
#ifndef VELQUIN_COMMON_WINDOWS_ERRORS_H
#define VELQUIN_COMMON_WINDOWS_ERRORS_H

namespace velquin {

// 0 for ERROR_SUCCESS; EINVAL for a code that has no nearer meaning.
int errnoOfWindowsError(unsigned long error);

}  // namespace velquin

#endif  // VELQUIN_COMMON_WINDOWS_ERRORS_H
