/*
 * Turns the errno of a failed host file call into the error word of a reply, folding related
 * errnos into one; a value without a case of its own, 0 included, becomes kFileErrorIO, so a
 * failure is not answered as kFileOK.
 */
#include "host/services/file_service_errors.h"

#include <cerrno>

namespace platform {

int32_t FileErrorFromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case ELOOP:  // a symlink, which the medium never follows
      return kFileErrorAccess;
    case EINVAL:
      return kFileErrorInvalid;
    case EBADF:
      return kFileErrorBadHandle;
    case EEXIST:
      return kFileErrorExists;
    case EISDIR:
      return kFileErrorIsDirectory;
    // The process's and the system's limits on open files share the word that a sender's full
    // handle table gets.
    case EMFILE:
    case ENFILE:
      return kFileErrorTooManyOpen;
    case ENAMETOOLONG:
      return kFileErrorNameTooLong;
    case ENOENT:
      return kFileErrorNotFound;
    case ENOSPC:
    case EDQUOT:
      return kFileErrorNoSpace;
    case ENOTDIR:
      return kFileErrorNotDirectory;
    case ENOTSUP:
      return kFileErrorNotSupported;
    case EROFS:
      return kFileErrorReadOnly;
    case ESTALE:
      return kFileErrorStale;
    default:
      return kFileErrorIO;
  }
}

}  // namespace platform
