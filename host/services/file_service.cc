/*
 * Serves a client's open, close, read, write, attributes and seek requests on files of the medium.
 * A handler decodes and checks its record in the loop, passes the host file calls to RunOffLoop,
 * and answers from the second callback, which runs back in the loop; what the two callbacks share
 * lives behind shared pointers, since the handler has returned by then. The table of open files,
 * the set of ended objects and the busy marks are touched in the loop only. Start has to come
 * before the first message, because the handlers use the kernel and the medium without a check.
 */
#include "host/services/file_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "host/services/file_service_errors.h"
#include "host/services/medium_path.h"
#include "host/services/medium_sync.h"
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
  // These bits are independent of the access mode and of each other: write-only with create and
  // truncate gives O_WRONLY | O_CREAT | O_TRUNC.
  if ((flags & file_wire::kAppend) != 0) *host |= O_APPEND;
  if ((flags & file_wire::kCreate) != 0) *host |= O_CREAT;
  if ((flags & file_wire::kTruncate) != 0) *host |= O_TRUNC;
  if ((flags & file_wire::kExclusive) != 0) *host |= O_EXCL;
  return true;
}

// Gives -1 for an origin outside 0 to 2, which HandleSeek recognises by its sign and refuses.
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
  // One host call may move fewer bytes than asked: with a count of 10 and a first call that moves
  // 6, the next is given offset 6 and the 4 bytes left. A count of 0 makes no call and succeeds.
  while (*done < count) {
    const ssize_t moved = transfer(*done, count - *done);
    if (moved < 0 && errno == EINTR) continue;
    // `done` keeps what was moved before the failure, and errno is left for the caller to read at
    // once.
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
  // The wrapper looks at the hook at each call instead of copying it now, so a hook set after
  // Start still runs.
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
      // An unknown selector is answered too, so its caller does not wait for ever; the reply has
      // the shape of a refused open.
      return Answer(message, FileOpenReply{kFileErrorNotSupported, -1});
  }
}

void FileService::OnObjectGone(OID oid) {
  // Noted first: an open of this object may still be at work off the loop, and TakeOpened must
  // then drop the file instead of adding it to a table that has already been emptied.
  gone_.insert(oid);
  // Dropped off the loop: dropping a file written afresh removes its
  // temporary file, which touches the medium.
  auto files = std::make_shared<std::vector<SharedFile>>(files_.RemoveAllOf(oid));
  if (files->empty()) return;
  // A read, write or seek in flight holds its own share of the file, so clearing the list does not
  // take the file from under it.
  kernel_->RunOffLoop([files] { files->clear(); }, [] {});
}

void FileService::HandleOpen(const IncomingMessage& message) {
  FileOpenRequest request{};
  if (!DecodeRecord(message, &request)) {
    return Answer(message, FileOpenReply{kFileErrorInvalid, -1});
  }
  auto path = std::make_shared<MediumPath>();
  int hostFlags = 0;
  auto file = std::make_shared<OpenFile>();
  const int32_t checked = CheckOpen(message.from, request, path.get(), &hostFlags, file.get());
  if (checked != kFileOK) return Answer(message, FileOpenReply{checked, -1});
  auto error = std::make_shared<int32_t>(kFileOK);
  kernel_->RunOffLoop(
      [this, path, hostFlags, file, error] {
        *error = medium_->OpenFile(*path, hostFlags, &file->fd, &file->staged);
        if (*error != kFileOK) return;
        if (file->staged.Active()) file->content.Start();  // the temporary file starts empty
        // Both paths are stored with the file because the parsed path is gone by the close, whose
        // record and stderr lines name them.
        file->robotPath = path->RobotPath();
        file->hostPath = medium_->HostPath(*path);
      },
      [this, sender = message.from, call = message.call, error, file] {
        TakeOpened(sender, call, *error, file);
      });
}

void FileService::TakeOpened(OID sender, CallToken call, int32_t error, SharedFile file) {
  if (error != kFileOK) return Answer(call, FileOpenReply{error, -1});
  // Its object may have ended, or filled its table, while the file was opened.
  if (gone_.count(sender) != 0 || files_.IsFull(sender)) {
    kernel_->RunOffLoop([file = std::move(file)]() mutable { file.reset(); }, [] {});
    return Answer(call, FileOpenReply{kFileErrorTooManyOpen, -1});
  }
  // IsFull was false just above, in the same turn of the loop, so Add finds a free slot and does
  // not return -1.
  const int32_t handle = files_.Add(sender, std::move(file));
  Answer(call, FileOpenReply{kFileOK, handle});
}

int32_t FileService::CheckOpen(OID sender, const FileOpenRequest& request, MediumPath* path,
                               int* hostFlags, OpenFile* file) {
  // Everything that can be refused is refused before the folder is touched.
  if (!IsTerminated(request.name)) return kFileErrorNameTooLong;
  const int32_t error = MediumPath::Parse(BoundedText(request.name), path);
  if (error != kFileOK) return error;
  if (!HostOpenFlags(request.flags, hostFlags, &file->writable)) return kFileErrorInvalid;
  // MapBuffer reads the region and the size from the file, so both are set before it is called.
  // The address it gives is only tested here, not kept; each transfer maps the buffer again.
  file->region = request.regionID;
  file->bufferSize = request.bufferSize;
  if (MapBuffer(sender, *file) == nullptr) return kFileErrorNoBuffer;
  // This is an early refusal, not the last word: with one slot free, two opens in flight can both
  // pass here, and TakeOpened then refuses the second.
  if (files_.IsFull(sender)) return kFileErrorTooManyOpen;
  return kFileOK;
}

// Null stands for an unknown handle and for a busy file alike. Whoever gets a file must call
// Release on every way out, or later requests on that handle, its close included, are refused.
SharedFile FileService::TakeForRequest(OID sender, int32_t handle) {
  SharedFile file = files_.Find(sender, handle);
  if (file == nullptr || file->busy) return nullptr;
  file->busy = true;
  return file;
}

void FileService::HandleClose(const IncomingMessage& message) {
  FileCloseRequest request{};
  if (!DecodeRecord(message, &request)) {
    return Answer(message, FileCloseReply{kFileErrorInvalid});
  }
  const SharedFile found = files_.Find(message.from, request.handle);
  // The file is looked up before it is removed, so a close refused because another request is in
  // flight leaves the handle open.
  if (found == nullptr || found->busy) {
    return Answer(message, FileCloseReply{kFileErrorBadHandle});
  }
  // The handle is given up here whether or not the save succeeds; the file itself lives on in the
  // callbacks below.
  SharedFile file = files_.Remove(message.from, request.handle);
  // What the record of the save says is taken now, in the loop, from the
  // robot as it is when the module closes its file.
  SaveRecorder record;
  if (file->writable && recordSave) record = recordSave(file->robotPath);
  auto outcome = std::make_shared<CloseOutcome>();
  kernel_->RunOffLoop(
      [file, record = std::move(record), outcome] { *outcome = Finish(*file, record); },
      [this, call = message.call, file, outcome] {
        if (!outcome->saved) {
          // When a file opened only for reading fails to close, the client alone is told: there is
          // no line on stderr and no lost work is noted.
          if (file->writable) {
            ReportNotSaved(*file, outcome->failedStep, outcome->error);
          }
          return Answer(call, FileCloseReply{FileErrorFromErrno(outcome->error)});
        }
        Answer(call, FileCloseReply{kFileOK});
        if (file->writable) AnnounceSaved(*file);
        // A notice from the recorder does not turn the save into a failure; the client has already
        // been answered kFileOK.
        const std::string& notice = outcome->recordNotice;
        if (!notice.empty()) kernel_->WriteStderr(notice.data(), notice.size());
      });
}

FileService::CloseOutcome FileService::Finish(OpenFile& file, const SaveRecorder& record) {
  CloseOutcome outcome;
  // The first failed write decides the outcome, even if later writes went well: after one ENOSPC
  // the close answers kFileErrorNoSpace.
  if (file.writeErrno != 0) {
    // A file missing some of its bytes must not take the name.
    file.staged.Discard();
    file.fd.Reset();
    outcome.failedStep = "write";
    outcome.error = file.writeErrno;
    return outcome;
  }
  if (file.staged.Active()) {
    outcome.saved = FinishStaged(file, record, &outcome);
    // FinishStaged reports its failure through errno, so whatever runs between the failing step
    // and this line, Discard included, has to leave errno as it was.
    if (!outcome.saved) outcome.error = errno;
    return outcome;
  }
  // A file written in place is on the medium before the close is answered too.
  if (file.writable && !SyncToMedium(file.fd.Get())) {
    outcome.failedStep = "fsync";
    // Copied before Reset, which may change errno.
    outcome.error = errno;
    file.fd.Reset();
    return outcome;
  }
  // The result of the close counts, because a host file system may report a delayed write error
  // only then.
  if (!file.fd.Close()) {
    outcome.failedStep = "close";
    outcome.error = errno;
    return outcome;
  }
  outcome.saved = true;
  // Bytes written in place already sit under the file's own name, so the recorder is given that
  // path for both.
  if (file.writable) outcome.recordNotice = Record(file, record, file.hostPath);
  return outcome;
}

// The order of the steps matters: the new bytes are sealed before the earlier file is touched, the
// earlier file is kept before it can be replaced, and the record is made before Commit. If sealing
// or keeping fails, the temporary file is discarded and nothing is recorded.
bool FileService::FinishStaged(OpenFile& file, const SaveRecorder& record, CloseOutcome* outcome) {
  StagedReplacement& staged = file.staged;
  if (!staged.Seal(file.fd, &outcome->failedStep)) {
    staged.Discard();
    return false;
  }
  // The file the new one replaces is kept under a numbered name: no run is lost.
  if (staged.MayReplace() && !staged.KeepEarlier(&file.keptEarlierAs)) {
    outcome->failedStep = "keeping the earlier file";
    staged.Discard();
    return false;
  }
  // The temporary file lies in the same folder as the final one. For "D/A.TXT" the slash is at 1,
  // so the first 2 characters, "D/", are put before the temporary name; without a slash that name
  // stands alone.
  const size_t slash = file.hostPath.rfind('/');
  const std::string bytesAt =
      (slash == std::string::npos ? std::string() : file.hostPath.substr(0, slash + 1)) +
      staged.TemporaryName();
  outcome->recordNotice = Record(file, record, bytesAt);
  return staged.Commit(&file.keptEarlierAs, &outcome->failedStep);
}

std::string FileService::Record(const OpenFile& file, const SaveRecorder& record,
                                const std::string& bytesAt) {
  // Calling an empty std::function throws, so having no recorder is treated like a recorder with
  // nothing to report.
  if (!record) return "";
  return record(SaveToRecord{file.robotPath, file.hostPath, bytesAt, file.content.Bytes()});
}

void FileService::HandleTransfer(const IncomingMessage& message, bool write) {
  FileTransferRequest request{};
  if (!DecodeRecord(message, &request)) {
    return Answer(message, FileTransferReply{kFileErrorInvalid, 0});
  }
  SharedFile file = TakeForRequest(message.from, request.handle);
  if (file == nullptr) return Answer(message, FileTransferReply{kFileErrorBadHandle, 0});
  const uint8_t* buffer = MapBuffer(message.from, *file);
  // A count equal to the buffer's size is allowed: with a buffer of 4096 bytes, 4096 passes and
  // 4097 is refused. Testing before the copy is allocated also bounds the memory a request can
  // take.
  if (buffer == nullptr || request.count > file->bufferSize) {
    Release(file);
    const int32_t error = buffer == nullptr ? kFileErrorNoBuffer : kFileErrorInvalid;
    return Answer(message, FileTransferReply{error, 0});
  }
  // The bytes travel in a copy: the client's buffer may be gone (its object
  // ended) before the work off the loop is done.
  auto bytes = std::make_shared<std::vector<uint8_t>>(request.count);
  // A write fills the copy here, while the buffer is known to be mapped; a read fills it off the
  // loop and copies it out at the end.
  if (write && request.count > 0) std::memcpy(bytes->data(), buffer, request.count);
  auto reply = std::make_shared<FileTransferReply>();
  kernel_->RunOffLoop(
      [file, write, bytes, reply] {
        const int fd = file->fd.Get();
        const size_t count = bytes->size();
        size_t done = 0;
        bool ok = false;
        int transferErrno = 0;
        if (write) {
          // The host write must use the pointer Take returns, which need not be the copy's own.
          // Wrote then hears how many bytes the host accepted, not how many were asked for.
          const uint8_t* source = file->content.Take(bytes->data(), count);
          ok = TransferAll([&](size_t at, size_t n) { return ::write(fd, source + at, n); }, count,
                           &done);
          // Saved before the call on `content`, which could change errno; the value means
          // something only when `ok` is false.
          transferErrno = errno;
          file->content.Wrote(done);
          // Only the first failure is kept, for Finish to act on. If 6 of 10 bytes are written
          // before ENOSPC, this reply carries kFileErrorNoSpace with a count of 6, and the close
          // fails later.
          if (!ok && file->writeErrno == 0) file->writeErrno = transferErrno;
        } else {
          ok = TransferAll([&](size_t at, size_t n) { return ::read(fd, bytes->data() + at, n); },
                           count, &done);
          transferErrno = errno;
          file->content.Read(done);
        }
        *reply = FileTransferReply{ok ? kFileOK : FileErrorFromErrno(transferErrno),
                                   static_cast<uint32_t>(done)};
      },
      [this, sender = message.from, call = message.call, file, write, bytes, reply] {
        Release(file);
        if (!write && reply->count > 0) {
          // The buffer is mapped again because it may have gone while the read ran; the pointer
          // from the start of the request must not be used here.
          uint8_t* target = MapBuffer(sender, *file);
          if (target == nullptr) return Answer(call, FileTransferReply{kFileErrorNoBuffer, 0});
          std::memcpy(target, bytes->data(), reply->count);
        }
        Answer(call, *reply);
      });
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
  auto path = std::make_shared<MediumPath>();
  reply.error = MediumPath::Parse(BoundedText(request.name), path.get());
  if (reply.error != kFileOK) return Answer(message, reply);
  auto answer = std::make_shared<FileAttributesReply>();
  kernel_->RunOffLoop(
      [this, path, answer] {
        struct stat info {};
        answer->error = medium_->Stat(*path, &info);
        if (answer->error != kFileOK) return;
        const auto size = static_cast<uint64_t>(info.st_size);
        // Clamped because the reply has 32 bits for the size: a file of 5 GiB is given as
        // 4294967295, where a plain cast would say 1 GiB.
        answer->size = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
        answer->isDirectory = S_ISDIR(info.st_mode) ? 1 : 0;
      },
      [this, call = message.call, answer] { Answer(call, *answer); });
}

void FileService::HandleSeek(const IncomingMessage& message) {
  FileSeekRequest request{};
  if (!DecodeRecord(message, &request)) {
    return Answer(message, FileSeekReply{kFileErrorInvalid, -1});
  }
  const int whence = WhenceOf(request.origin);
  SharedFile file = TakeForRequest(message.from, request.handle);
  if (file == nullptr) return Answer(message, FileSeekReply{kFileErrorBadHandle, -1});
  // The handle is judged before the origin, so a request wrong in both gets kFileErrorBadHandle.
  // By now the file is marked busy and has to be released.
  if (whence < 0) {
    Release(file);
    return Answer(message, FileSeekReply{kFileErrorInvalid, -1});
  }
  auto reply = std::make_shared<FileSeekReply>();
  kernel_->RunOffLoop(
      [file, offset = request.offset, whence, reply] {
        const off_t position = ::lseek(file->fd.Get(), offset, whence);
        if (position < 0) {
          *reply = FileSeekReply{FileErrorFromErrno(errno), -1};
          return;
        }
        // The host position has moved whatever the reply will say, so `content` is told before the
        // range test.
        file->content.MovedTo(position);
        // The reply's word cannot name a position past 2 GiB.
        *reply = position > INT32_MAX ? FileSeekReply{kFileErrorInvalid, -1}
                                      : FileSeekReply{kFileOK, static_cast<int32_t>(position)};
      },
      [this, call = message.call, file, reply] {
        Release(file);
        Answer(call, *reply);
      });
}

uint8_t* FileService::MapBuffer(OID sender, const OpenFile& file) {
  uint8_t* base = nullptr;
  size_t size = 0;
  if (file.bufferSize == 0) return nullptr;
  if (kernel_->MapRegion(sender, file.region, &base, &size) != kernel::kOK) return nullptr;
  // A region smaller than the size named at open is refused whole, so a count checked against
  // bufferSize fits the mapping.
  return base != nullptr && file.bufferSize <= size ? base : nullptr;
}

void FileService::ReportNotSaved(const OpenFile& file, const char* failedStep, int error) {
  // `failedStep` is appended as a C string and must not be null, so each failing path of Finish
  // has to name its step.
  const std::string line = "kineta: could not save " + file.robotPath + " as " + file.hostPath +
                           ": " + failedStep + " failed: " + std::strerror(error) + "\n";
  kernel_->WriteStderr(line.data(), line.size());
  kernel_->NoteLostWork();
}

void FileService::AnnounceSaved(const OpenFile& file) {
  std::string line = "kineta: saved " + file.robotPath + " as " + file.hostPath;
  if (!file.keptEarlierAs.empty()) {
    line += " (the earlier file of that name is kept as " + file.keptEarlierAs + ")";
  }
  line += "\n";
  kernel_->WriteStderr(line.data(), line.size());
}

}  // namespace platform
