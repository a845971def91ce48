#include "framework/file_service_client.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kernel/kernel_calls.h"
#include "kernel/traps.h"

constinit FileServiceClient fileServiceClient;

namespace {

constexpr char kFileServiceName[] = "FileSystemManager";
constexpr char kNameCharacters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789$&#{}~%'()-@^`!_/.";
constexpr uint32_t kBlockUnit = 512;
constexpr uint32_t kFileBlockSize = 8192;
constexpr uint32_t kConsoleBlockSize = 1024;
constexpr char kBackspace = '\b';

bool IsNameCharacter(char c) {
  return c != '\0' && std::strchr(kNameCharacters, c) != nullptr;
}

// Copies a name with its terminator; CheckName has made sure it fits.
void CopyName(char (&field)[file_wire::kNameSize], const char* name) {
  const size_t length = strnlen(name, file_wire::kNameSize - 1);
  std::memcpy(field, name, length);
  field[length] = '\0';
}

int32_t HandleOf(int32_t descriptor) {
  return descriptor - FileServiceClient::kFirstFileDescriptor;
}

}  // namespace

bool FileServiceClient::Fail(int32_t error) {
  link_.lastError = error;
  return false;
}

int32_t FileServiceClient::Refuse(int32_t error) {
  link_.lastError = error;
  return -1;
}

bool FileServiceClient::CheckName(const char* name) {
  if (name == nullptr || name[0] == '\0') return Fail(file_wire::kNotFound);
  size_t length = 0;
  for (; name[length] != '\0'; ++length) {
    if (!IsNameCharacter(name[length])) return Fail(file_wire::kBadName);
  }
  if (length >= file_wire::kNameSize) return Fail(file_wire::kNameTooLong);
  return true;
}

bool FileServiceClient::ShareNewBuffer() {
  void* base = nullptr;
  RegionID id = 0;
  if (kernel::NewSharedMemoryRegion(kBufferSize, kernel::kRegionModeShared, &id, &base) != 0 ||
      base == nullptr) {
    return Fail(file_wire::kNoBuffer);
  }
  link_.regionID = id;
  link_.buffer = static_cast<uint8_t*>(base);
  link_.bufferSize = kBufferSize;
  return true;
}

// The service is remembered only once the buffer is shared with it: otherwise
// the next request would skip sharing and the service could not attach.
bool FileServiceClient::FindFileService() {
  OID found = kNoObject;
  if (kernel::FindObjectByName(kFileServiceName, &found) != 0) return Fail(file_wire::kNoService);
  if (kernel::AllowToAttachMemoryRegion(link_.regionID, kernel::kRegionModeShared, 0, 0) != 0) {
    return Fail(file_wire::kNoBuffer);
  }
  link_.fileServiceID = found;
  return true;
}

// Makes the buffer and the service's ID ready before a request. A failed Call
// clears `ready`, so the next request looks the service up again; the buffer
// stays.
bool FileServiceClient::PrepareLink() {
  if (link_.ready) return true;
  link_.lastError = file_wire::kNoError;
  if (link_.buffer != nullptr && link_.bufferSize != kBufferSize) {
    (void)kernel::DeleteSharedMemoryRegion(link_.regionID);
    link_ = FileServiceLink{};
  }
  if (link_.buffer == nullptr && !ShareNewBuffer()) return false;
  std::memset(link_.buffer, 0, link_.bufferSize);
  if (link_.fileServiceID == kNoObject && !FindFileService()) return false;
  link_.ready = true;
  return true;
}

bool FileServiceClient::Deliver(Selector selector, const void* request, size_t size, void* reply,
                                size_t replySize) {
  if (kernel::Call(link_.fileServiceID, selector, request, size, reply, replySize) != 0) {
    link_.fileServiceID = kNoObject;
    link_.ready = false;
    return Fail(file_wire::kKernelFailure);
  }
  return true;
}

// Every reply begins with the service's error word.
bool FileServiceClient::Accepted(const void* reply) {
  int32_t error = 0;
  std::memcpy(&error, reply, sizeof error);
  if (error != file_wire::kNoError) return Fail(error);
  return true;
}

bool FileServiceClient::Request(Selector selector, const void* request, size_t size, void* reply,
                                size_t replySize) {
  return Deliver(selector, request, size, reply, replySize) && Accepted(reply);
}

void FileServiceClient::RememberName(int32_t handle, const char* name) {
  if (handle < 0 || handle >= kHandleCount) return;
  CopyName(names_[handle], name);
}

int32_t FileServiceClient::Open(const char* name, uint32_t flags) {
  if (!CheckName(name) || !PrepareLink()) return -1;
  FileOpenRequest request{};
  CopyName(request.name, name);
  request.flags = flags;
  request.regionID = link_.regionID;
  request.bufferSize = link_.bufferSize;
  FileOpenReply reply{0, -1};
  if (!Request(file_wire::kOpenSelector, &request, sizeof request, &reply, sizeof reply)) {
    return -1;
  }
  // A handle that no descriptor can stand for counts as negative.
  if (reply.handle < 0 || reply.handle > INT32_MAX - kFirstFileDescriptor) {
    return Refuse(file_wire::kNegativeHandle);
  }
  RememberName(reply.handle, name);
  return reply.handle + kFirstFileDescriptor;
}

int32_t FileServiceClient::Close(int32_t descriptor) {
  if (IsConsole(descriptor)) return 0;
  if (descriptor < 0) return Refuse(file_wire::kBadHandle);
  if (!PrepareLink()) return -1;
  const int32_t handle = HandleOf(descriptor);
  FileCloseRequest request{handle};
  FileCloseReply reply{};
  const bool closed =
      Request(file_wire::kCloseSelector, &request, sizeof request, &reply, sizeof reply);
  if (handle < kHandleCount) names_[handle][0] = '\0';
  return closed ? 0 : -1;
}

// Sends one read or write request for `chunk` bytes at the start of the buffer
// and gives back how many moved; the service's count is not trusted beyond
// what was asked.
bool FileServiceClient::MoveChunk(Selector selector, int32_t descriptor, uint32_t chunk,
                                  uint32_t* moved) {
  FileTransferRequest request{HandleOf(descriptor), 0, chunk};
  FileTransferReply reply{};
  if (!Request(selector, &request, sizeof request, &reply, sizeof reply)) return false;
  *moved = std::min(reply.count, chunk);
  return true;
}

uint32_t FileServiceClient::ChunkOf(size_t remaining) const {
  return static_cast<uint32_t>(std::min<size_t>(remaining, link_.bufferSize));
}

// Both directions go in chunks of at most the buffer's size; a chunk that moves
// fewer bytes than asked ends the transfer.
int64_t FileServiceClient::WriteChunks(int32_t descriptor, const uint8_t* data, size_t count) {
  size_t total = 0;
  while (total < count) {
    const uint32_t chunk = ChunkOf(count - total);
    std::memcpy(link_.buffer, data + total, chunk);
    uint32_t moved = 0;
    if (!MoveChunk(file_wire::kWriteSelector, descriptor, chunk, &moved)) return -1;
    total += moved;
    if (moved < chunk) break;
  }
  return static_cast<int64_t>(total);
}

int64_t FileServiceClient::ReadChunks(int32_t descriptor, uint8_t* data, size_t count) {
  size_t total = 0;
  while (total < count) {
    const uint32_t chunk = ChunkOf(count - total);
    uint32_t moved = 0;
    if (!MoveChunk(file_wire::kReadSelector, descriptor, chunk, &moved)) return -1;
    std::memcpy(data + total, link_.buffer, moved);
    total += moved;
    if (moved < chunk) break;
  }
  return static_cast<int64_t>(total);
}

int64_t FileServiceClient::Write(int32_t descriptor, const void* data, size_t count) {
  if (IsConsole(descriptor)) return WriteConsole(descriptor, data, count);
  if (!PrepareLink()) return -1;
  if (descriptor < 0) return Refuse(file_wire::kBadHandle);
  if (count == 0) return 0;
  if (data == nullptr) return Refuse(file_wire::kNoData);
  return WriteChunks(descriptor, static_cast<const uint8_t*>(data), count);
}

int64_t FileServiceClient::Read(int32_t descriptor, void* data, size_t count) {
  if (IsConsole(descriptor)) return ReadConsole(data, count);
  if (!PrepareLink()) return -1;
  if (descriptor < 0) return Refuse(file_wire::kBadHandle);
  if (count == 0) return 0;
  if (data == nullptr) return Refuse(file_wire::kNoData);
  return ReadChunks(descriptor, static_cast<uint8_t*>(data), count);
}

int32_t FileServiceClient::Seek(int32_t descriptor, int32_t offset, int32_t origin) {
  if (IsConsole(descriptor)) return 0;
  if (descriptor < 0) return Refuse(file_wire::kBadHandle);
  if (!PrepareLink()) return -1;
  FileSeekRequest request{HandleOf(descriptor), offset, origin};
  FileSeekReply reply{};
  if (!Deliver(file_wire::kSeekSelector, &request, sizeof request, &reply, sizeof reply)) return -1;
  (void)Accepted(&reply);  // an error sets lastError; the result still goes back
  return reply.result;
}

int32_t FileServiceClient::QueryStatus(int32_t descriptor, FileStatus* status) {
  if (status == nullptr) return Refuse(file_wire::kInvalid);
  if (IsConsole(descriptor)) {
    *status = FileStatus{kCharacterDeviceMode, 0, 0, kConsoleBlockSize};
    return 0;
  }
  const int32_t handle = HandleOf(descriptor);
  if (descriptor < 0 || handle >= kHandleCount || names_[handle][0] == '\0') {
    return Refuse(file_wire::kBadHandle);
  }
  if (!CheckName(names_[handle]) || !PrepareLink()) return -1;
  FileAttributesRequest request{};
  CopyName(request.name, names_[handle]);
  FileAttributesReply reply{};
  if (!Request(file_wire::kAttributesSelector, &request, sizeof request, &reply, sizeof reply)) {
    return -1;
  }
  status->mode = reply.isDirectory != 0 ? kDirectoryMode : kRegularFileMode;
  status->size = reply.size;
  status->blocks = reply.size / kBlockUnit + (reply.size % kBlockUnit != 0 ? 1 : 0);
  status->blockSize = kFileBlockSize;
  return 0;
}

int64_t FileServiceClient::WriteConsole(int32_t descriptor, const void* data, size_t count) {
  if (count == 0) return 0;
  if (data == nullptr) return Refuse(file_wire::kNoData);
  const int32_t channel = descriptor == 2 ? 2 : 1;
  trap::ConsoleRecord record{channel, static_cast<char*>(const_cast<void*>(data)), count, 1};
  if (kernel::Trap(trap::kGroupConsole, trap::kConsoleWrite, &record) != 0 || record.status != 0) {
    return Refuse(file_wire::kKernelFailure);
  }
  return static_cast<int64_t>(count);
}

// Reads one line from the console, up to and with its line feed or until the
// buffer is full, asking the console for as much as still fits at each call
// (the console hands out at most one line per call), so a long line costs one
// kernel round trip per buffer, not per character. A backspace takes back the
// character before it on the same line. End of input ends the line where it
// stands.
void FileServiceClient::RefillConsoleLine() {
  consoleLength_ = 0;
  consolePosition_ = 0;
  bool lineEnded = false;
  while (!lineEnded && consoleLength_ < kConsoleLineSize) {
    char chunk[kConsoleLineSize];
    trap::ConsoleRecord record{0, chunk, kConsoleLineSize - consoleLength_, 1};
    const OStatus result = kernel::Trap(trap::kGroupConsole, trap::kConsoleRead, &record);
    if (result != 0 || record.status != 0 || record.length == 0) return;
    const size_t received = std::min(record.length, sizeof chunk);
    for (size_t i = 0; i < received; ++i) lineEnded = TakeConsoleByte(chunk[i]) || lineEnded;
  }
}

// Adds one received byte to the line; true for a line feed.
bool FileServiceClient::TakeConsoleByte(char c) {
  if (c == kBackspace) {
    if (consoleLength_ > 0 && consoleLine_[consoleLength_ - 1] != '\n') --consoleLength_;
    return false;
  }
  consoleLine_[consoleLength_++] = c;
  return c == '\n';
}

int64_t FileServiceClient::ReadConsole(void* data, size_t count) {
  if (count == 0) return 0;
  if (data == nullptr) return Refuse(file_wire::kNoData);
  if (consolePosition_ >= consoleLength_) RefillConsoleLine();
  if (consolePosition_ >= consoleLength_) return 0;  // end of input
  *static_cast<char*>(data) = consoleLine_[consolePosition_++];
  return 1;
}

int ErrorNumberOf(int32_t fileError) {
  switch (fileError) {
    case file_wire::kNoError:
      return 0;
    case file_wire::kAccessDenied:
      return EACCES;
    case file_wire::kBadName:
    case file_wire::kNoData:
    case file_wire::kInvalid:
    case file_wire::kNameTooLong:
      return EINVAL;
    case file_wire::kBadHandle:
      return EBADF;
    case file_wire::kExists:
      return EEXIST;
    case file_wire::kIsDirectory:
      return EISDIR;
    case file_wire::kTooManyOpen:
      return EMFILE;
    case file_wire::kNotFound:
      return ENOENT;
    case file_wire::kNoMedium:
      return ENOMEDIUM;
    case file_wire::kNoSpace:
      return ENOSPC;
    case file_wire::kNotDirectory:
      return ENOTDIR;
    case file_wire::kNotSupported:
      return ENOTSUP;
    case file_wire::kReadOnlyMedium:
      return EROFS;
    case file_wire::kStale:
      return ESTALE;
    default:
      return EIO;
  }
}

uint32_t FileOpenFlags(int libraryFlags) {
  uint32_t flags = file_wire::kReadOnly;
  switch (libraryFlags & O_ACCMODE) {
    case O_WRONLY:
      flags = file_wire::kWriteOnly;
      break;
    case O_RDWR:
      flags = file_wire::kReadWrite;
      break;
    default:
      break;
  }
  if ((libraryFlags & O_APPEND) != 0) flags |= file_wire::kAppend;
  if ((libraryFlags & O_CREAT) != 0) flags |= file_wire::kCreate;
  if ((libraryFlags & O_TRUNC) != 0) flags |= file_wire::kTruncate;
  if ((libraryFlags & O_EXCL) != 0) flags |= file_wire::kExclusive;
  return flags;
}
