#include "common/windows_errors.h"

#include <windows.h>

#include <cerrno>

namespace velquin {

int errnoOfWindowsError(unsigned long error) {
  switch (error) {
    case ERROR_SUCCESS: return 0;
    // Nothing has the name.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED: return EACCES;
    // The volume is there no more, or not yet: a drive without its medium,
    // an unplugged device.
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED: return ENODEV;
    // A share that does not answer, or answers with an error.
    case ERROR_BAD_NETPATH:
    case ERROR_HOST_UNREACHABLE: return EHOSTUNREACH;
    case ERROR_BAD_NET_NAME: return ENXIO;
    case ERROR_NETWORK_UNREACHABLE: return ENETUNREACH;
    case ERROR_NETNAME_DELETED:
    case ERROR_CONNECTION_ABORTED: return ECONNABORTED;
    case ERROR_CONNECTION_REFUSED: return ECONNREFUSED;
    case ERROR_NOT_CONNECTED:
    case ERROR_NO_NET_OR_BAD_PATH:
    case ERROR_REM_NOT_LIST: return ENOTCONN;
    case ERROR_SEM_TIMEOUT: return ETIMEDOUT;
    // The file system answers with an I/O error.
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETWORK_BUSY:
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return EIO;
    default: return EINVAL;
  }
}

}  // namespace velquin
