#pragma once
// The error words of the file service's replies. The client turns them into
// error numbers by its table (1 EACCES, 3/9/10/15 EINVAL, 4 EBADF, 6 EEXIST,
// 12 EISDIR, 14 EMFILE, 16 ENOENT, 17 ENOMEDIUM, 18 ENOSPC, 19 ENOTDIR,
// 21 ENOTSUP, 26 EROFS, 28 ESTALE, any other EIO).

#include <cstdint>

namespace platform {

inline constexpr int32_t kFileOK = 0;
inline constexpr int32_t kFileErrorAccess = 1;   // also: the path would leave the medium
inline constexpr int32_t kFileErrorBadName = 3;  // a character outside the name set
inline constexpr int32_t kFileErrorBadHandle = 4;
inline constexpr int32_t kFileErrorIO = 5;  // not in the client's table: EIO
inline constexpr int32_t kFileErrorExists = 6;
inline constexpr int32_t kFileErrorNoBuffer = 9;  // no shared buffer the sender may use
inline constexpr int32_t kFileErrorInvalid = 10;  // malformed request or argument
inline constexpr int32_t kFileErrorIsDirectory = 12;
inline constexpr int32_t kFileErrorTooManyOpen = 14;
inline constexpr int32_t kFileErrorNameTooLong = 15;
inline constexpr int32_t kFileErrorNotFound = 16;
inline constexpr int32_t kFileErrorNoMedium = 17;
inline constexpr int32_t kFileErrorNoSpace = 18;
inline constexpr int32_t kFileErrorNotDirectory = 19;
inline constexpr int32_t kFileErrorNotSupported = 21;
inline constexpr int32_t kFileErrorReadOnly = 26;
inline constexpr int32_t kFileErrorStale = 28;

// The error word for a failed host file call's errno.
int32_t FileErrorFromErrno(int error);

}  // namespace platform
