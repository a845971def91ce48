#include "host/services/file_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "host/services/file_service_errors.h"
#include "host/services/medium_path.h"
#include "host/services/record_decoding.h"
#include "wire/file_service_records.h"

namespace platform {

namespace {

// Host open flags for the client's; false for an access mode it cannot mean.
bool HostOpenFlags(uint32_t flags, int* host, bool* writable) {
  switch (flags & file_wire::kAccessMask) {
    case file_wire::kReadOnly:
      *host = O_RDONLY;
      break;
    case file_wire::kWriteOnly:
      *host = O_WRONLY;
      break;
    case file_wire::kReadWrite:
      *host = O_RDWR;
      break;
    default:
      return false;
  }
  *writable = (flags & file_wire::kAccessMask) != file_wire::kReadOnly;
  if ((flags & file_wire::kAppend) != 0) *host |= O_APPEND;
  if ((flags & file_wire::kCreate) != 0) *host |= O_CREAT;
  if ((flags & file_wire::kTruncate) != 0) *host |= O_TRUNC;
  if ((flags & file_wire::kExclusive) != 0) *host |= O_EXCL;
  return true;
}

int WhenceOf(int32_t origin) {
  switch (origin) {
    case 0:
      return SEEK_SET;
    case 1:
      return SEEK_CUR;
    case 2:
      return SEEK_END;
    default:
      return -1;
  }
}

// Moves up to `count` bytes; stops early only at the end of the file.
template <typename Transfer>
bool TransferAll(Transfer transfer, size_t count, size_t* done) {
  *done = 0;
  while (*done < count) {
    const ssize_t moved = transfer(*done, count - *done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return false;
    if (moved == 0) break;
    *done += static_cast<size_t>(moved);
  }
  return true;
}

}  // namespace

void FileService::Start(KernelPort& kernel, OID self) {
  (void)self;
  kernel_ = &kernel;
  medium_ = std::make_unique<ConfinedDirectory>(kernel.StorageDir());
  medium_->beforeOpenForTest = [this] {
    if (beforeOpenForTest) beforeOpenForTest();
  };
}

void FileService::OnMessage(const IncomingMessage& message) {
  switch (message.selector) {
    case file_wire::kOpenSelector:
      return HandleOpen(message);
    case file_wire::kCloseSelector:
      return HandleClose(message);
    case file_wire::kReadSelector:
      return HandleTransfer(message, false);
    case file_wire::kWriteSelector:
      return HandleTransfer(message, true);
    case file_wire::kAttributesSelector:
      return HandleAttributes(message);
    case file_wire::kSeekSelector:
      return HandleSeek(message);
    default:
      return Answer(message, FileOpenReply{kFileErrorNotSupported, -1});
  }
}

void FileService::OnObjectGone(OID oid) {
  files_.CloseAllOf(oid);
}

void FileService::HandleOpen(const IncomingMessage& message) {
  FileOpenRequest request{};
  if (!DecodeRecord(message, &request)) {
    return Answer(message, FileOpenReply{kFileErrorInvalid, -1});
  }
  MediumPath path;
  int hostFlags = 0;
  OpenFile file;
  int32_t error = CheckOpen(message.from, request, &path, &hostFlags, &file);
  if (error == kFileOK) error = medium_->OpenFile(path, hostFlags, &file.fd, &file.staged);
  if (error != kFileOK) return Answer(message, FileOpenReply{error, -1});
  if (file.staged.Active()) file.content.Start();  // the temporary file starts empty
  file.robotPath = path.RobotPath();
  file.hostPath = medium_->HostPath(path);
  const int32_t handle = files_.Add(message.from, std::move(file));
  Answer(message, FileOpenReply{kFileOK, handle});
}

int32_t FileService::CheckOpen(OID sender, const FileOpenRequest& request, MediumPath* path,
                               int* hostFlags, OpenFile* file) {
  // Everything that can be refused is refused before the folder is touched.
  if (!IsTerminated(request.name)) return kFileErrorNameTooLong;
  const int32_t error = MediumPath::Parse(BoundedText(request.name), path);
  if (error != kFileOK) return error;
  if (!HostOpenFlags(request.flags, hostFlags, &file->writable)) return kFileErrorInvalid;
  file->region = request.regionID;
  file->bufferSize = request.bufferSize;
  if (MapBuffer(sender, *file) == nullptr) return kFileErrorNoBuffer;
  if (files_.IsFull(sender)) return kFileErrorTooManyOpen;
  return kFileOK;
}

void FileService::HandleClose(const IncomingMessage& message) {
  FileCloseRequest request{};
  if (!DecodeRecord(message, &request)) {
    return Answer(message, FileCloseReply{kFileErrorInvalid});
  }
  OpenFile file;
  if (!files_.Remove(message.from, request.handle, &file)) {
    return Answer(message, FileCloseReply{kFileErrorBadHandle});
  }
  const char* failedStep = nullptr;
  if (!Finish(file, &failedStep)) {
    const int error = errno;
    if (file.writable) ReportNotSaved(file, failedStep, error);
    return Answer(message, FileCloseReply{FileErrorFromErrno(error)});
  }
  Answer(message, FileCloseReply{kFileOK});
  if (file.writable) AnnounceSaved(file);
}

bool FileService::Finish(OpenFile& file, const char** failedStep) {
  if (file.writeErrno != 0) {
    // A file missing some of its bytes must not take the name.
    file.staged.Discard();
    file.fd.Reset();
    *failedStep = "write";
    errno = file.writeErrno;
    return false;
  }
  if (file.staged.Active()) {
    // The file the new one replaces is kept under a numbered name: no run is lost.
    if (file.staged.MayReplace() && !file.staged.KeepEarlier(&file.keptEarlierAs)) {
      file.staged.Discard();
      file.fd.Reset();
      *failedStep = "keeping the earlier file";
      return false;
    }
    return file.staged.Commit(file.fd, failedStep);
  }
  *failedStep = "close";
  return file.fd.Close();
}

void FileService::HandleTransfer(const IncomingMessage& message, bool write) {
  FileTransferRequest request{};
  if (!DecodeRecord(message, &request)) {
    return Answer(message, FileTransferReply{kFileErrorInvalid, 0});
  }
  OpenFile* file = files_.Find(message.from, request.handle);
  if (file == nullptr) return Answer(message, FileTransferReply{kFileErrorBadHandle, 0});
  uint8_t* buffer = MapBuffer(message.from, *file);
  if (buffer == nullptr) return Answer(message, FileTransferReply{kFileErrorNoBuffer, 0});
  if (request.count > file->bufferSize) {
    return Answer(message, FileTransferReply{kFileErrorInvalid, 0});
  }
  const int fd = file->fd.Get();
  size_t done = 0;
  bool ok = false;
  int transferErrno = 0;
  if (write) {
    const uint8_t* source = file->content.Take(buffer, request.count);
    ok = TransferAll([&](size_t at, size_t n) { return ::write(fd, source + at, n); },
                     request.count, &done);
    transferErrno = errno;
    file->content.Wrote(done);
  } else {
    ok = TransferAll([&](size_t at, size_t n) { return ::read(fd, buffer + at, n); }, request.count,
                     &done);
    transferErrno = errno;
    file->content.Read(done);
  }
  const int32_t error = ok ? kFileOK : FileErrorFromErrno(transferErrno);
  if (write && !ok && file->writeErrno == 0) file->writeErrno = transferErrno;
  Answer(message, FileTransferReply{error, static_cast<uint32_t>(done)});
}

void FileService::HandleAttributes(const IncomingMessage& message) {
  FileAttributesRequest request{};
  FileAttributesReply reply{};
  if (!DecodeRecord(message, &request)) {
    reply.error = kFileErrorInvalid;
    return Answer(message, reply);
  }
  if (!IsTerminated(request.name)) {
    reply.error = kFileErrorNameTooLong;
    return Answer(message, reply);
  }
  MediumPath path;
  reply.error = MediumPath::Parse(BoundedText(request.name), &path);
  struct stat info {};
  if (reply.error == kFileOK) reply.error = medium_->Stat(path, &info);
  if (reply.error == kFileOK) {
    const auto size = static_cast<uint64_t>(info.st_size);
    reply.size = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    reply.isDirectory = S_ISDIR(info.st_mode) ? 1 : 0;
  }
  Answer(message, reply);
}

void FileService::HandleSeek(const IncomingMessage& message) {
  FileSeekRequest request{};
  if (!DecodeRecord(message, &request)) {
    return Answer(message, FileSeekReply{kFileErrorInvalid, -1});
  }
  OpenFile* file = files_.Find(message.from, request.handle);
  if (file == nullptr) return Answer(message, FileSeekReply{kFileErrorBadHandle, -1});
  const int whence = WhenceOf(request.origin);
  if (whence < 0) return Answer(message, FileSeekReply{kFileErrorInvalid, -1});
  const off_t position = ::lseek(file->fd.Get(), request.offset, whence);
  if (position < 0) return Answer(message, FileSeekReply{FileErrorFromErrno(errno), -1});
  file->content.MovedTo(position);
  // The reply's word cannot name a position past 2 GiB.
  if (position > INT32_MAX) return Answer(message, FileSeekReply{kFileErrorInvalid, -1});
  Answer(message, FileSeekReply{kFileOK, static_cast<int32_t>(position)});
}

uint8_t* FileService::MapBuffer(OID sender, const OpenFile& file) {
  uint8_t* base = nullptr;
  size_t size = 0;
  if (file.bufferSize == 0) return nullptr;
  if (kernel_->MapRegion(sender, file.region, &base, &size) != kernel::kOK) return nullptr;
  return base != nullptr && file.bufferSize <= size ? base : nullptr;
}

void FileService::ReportNotSaved(const OpenFile& file, const char* failedStep, int error) {
  const std::string line = "kineta: could not save " + file.robotPath + " as " + file.hostPath +
                           ": " + failedStep + " failed: " + std::strerror(error) + "\n";
  kernel_->WriteStderr(line.data(), line.size());
}

void FileService::AnnounceSaved(const OpenFile& file) {
  std::string line = "kineta: saved " + file.robotPath + " as " + file.hostPath;
  if (!file.keptEarlierAs.empty()) {
    line += " (the earlier file of that name is kept as " + file.keptEarlierAs + ")";
  }
  line += "\n";
  kernel_->WriteStderr(line.data(), line.size());
  if (onFileClosed) onFileClosed(file.robotPath, file.hostPath, file.content.Bytes());
}

}  // namespace platform
