#pragma once
// The error words of the file service's replies. The client turns them into
// error numbers by its table (1 EACCES, 3/9/10/15 EINVAL, 4 EBADF, 6 EEXIST,
// 12 EISDIR, 14 EMFILE, 16 ENOENT, 17 ENOMEDIUM, 18 ENOSPC, 19 ENOTDIR,
// 21 ENOTSUP, 26 EROFS, 28 ESTALE, any other EIO).

#include <cstdint>

#include "wire/file_service_records.h"

namespace platform {

inline constexpr int32_t kFileOK = file_wire::kNoError;
inline constexpr int32_t kFileErrorAccess =
    file_wire::kAccessDenied;  // also: the path would leave the medium
inline constexpr int32_t kFileErrorBadName =
    file_wire::kBadName;  // a character outside the name set
inline constexpr int32_t kFileErrorBadHandle = file_wire::kBadHandle;
inline constexpr int32_t kFileErrorIO = 5;  // not in the client's table: EIO
inline constexpr int32_t kFileErrorExists = file_wire::kExists;
inline constexpr int32_t kFileErrorNoBuffer =
    file_wire::kNoData;  // no shared buffer the sender may use
inline constexpr int32_t kFileErrorInvalid = file_wire::kInvalid;  // malformed request or argument
inline constexpr int32_t kFileErrorIsDirectory = file_wire::kIsDirectory;
inline constexpr int32_t kFileErrorTooManyOpen = file_wire::kTooManyOpen;
inline constexpr int32_t kFileErrorNameTooLong = file_wire::kNameTooLong;
inline constexpr int32_t kFileErrorNotFound = file_wire::kNotFound;
inline constexpr int32_t kFileErrorNoMedium = file_wire::kNoMedium;
inline constexpr int32_t kFileErrorNoSpace = file_wire::kNoSpace;
inline constexpr int32_t kFileErrorNotDirectory = file_wire::kNotDirectory;
inline constexpr int32_t kFileErrorNotSupported = file_wire::kNotSupported;
inline constexpr int32_t kFileErrorReadOnly = file_wire::kReadOnlyMedium;
inline constexpr int32_t kFileErrorStale = file_wire::kStale;

// The error word for a failed host file call's errno.
int32_t FileErrorFromErrno(int error);

}  // namespace platform
