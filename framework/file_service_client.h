#pragma once
// The module's client of the file service ("FileSystemManager"), beneath the
// runtime library's file functions. File data travels through one 16384-byte
// shared buffer; each operation is one request sent with Call. Descriptors 0 to
// 2 are the console and never reach the file service; descriptor d of 3 or more
// stands for file service handle d - 3.
//
// Every operation returns what the runtime library's function of the same
// purpose returns: a descriptor, a count or 0 on success, -1 on failure with
// LastError() set (ErrorNumberOf turns it into an error number). Nothing is
// logged.

#include <cstddef>
#include <cstdint>

#include "kernel/kernel_types.h"
#include "wire/file_service_records.h"

// The module's connection to the file service.
struct FileServiceLink {
  RegionID regionID = 0;          // the shared buffer; 0 when none
  uint8_t* buffer = nullptr;      // its address; null when none
  uint32_t bufferSize = 0;        // 0 when none
  OID fileServiceID = kNoObject;  // found on first use and after a failed Call
  int32_t lastError = 0;          // file service error code of the last failure
  bool ready = false;             // buffer shared and service found
};

// What the status query reports of a descriptor.
struct FileStatus {
  uint32_t mode = 0;       // file type and permission bits
  uint32_t size = 0;       // bytes
  uint32_t blocks = 0;     // 512-byte blocks, rounded up
  uint32_t blockSize = 0;  // preferred transfer size
};

class FileServiceClient {
 public:
  static constexpr uint32_t kBufferSize = 16384;
  static constexpr int32_t kHandleCount = 32;  // handles whose names are kept
  static constexpr int32_t kFirstFileDescriptor = 3;
  static constexpr size_t kConsoleLineSize = 256;

  static constexpr uint32_t kCharacterDeviceMode = 0x21b6;
  static constexpr uint32_t kDirectoryMode = 0x41ff;
  static constexpr uint32_t kRegularFileMode = 0x81ff;

  constexpr FileServiceClient() = default;

  // Opens `name` with file service open flags (file_wire::kWriteOnly, ...).
  [[nodiscard]] int32_t Open(const char* name, uint32_t flags);
  [[nodiscard]] int32_t Close(int32_t descriptor);
  [[nodiscard]] int64_t Read(int32_t descriptor, void* data, size_t count);
  [[nodiscard]] int64_t Write(int32_t descriptor, const void* data, size_t count);
  // Returns the service's result word, also when it answers with an error.
  [[nodiscard]] int32_t Seek(int32_t descriptor, int32_t offset, int32_t origin);
  [[nodiscard]] int32_t QueryStatus(int32_t descriptor, FileStatus* status);

  int32_t LastError() const { return link_.lastError; }
  const FileServiceLink& Link() const { return link_; }

 private:
  static bool IsConsole(int32_t descriptor) {
    return descriptor >= 0 && descriptor < kFirstFileDescriptor;
  }
  bool Fail(int32_t error);
  int32_t Refuse(int32_t error);  // sets lastError, gives -1
  bool CheckName(const char* name);
  bool PrepareLink();
  bool ShareNewBuffer();
  bool FindFileService();
  bool Deliver(Selector selector, const void* request, size_t size, void* reply, size_t replySize);
  bool Accepted(const void* reply);
  // Sends one request; false on a kernel failure or a non-zero error word.
  bool Request(Selector selector, const void* request, size_t size, void* reply, size_t replySize);
  bool MoveChunk(Selector selector, int32_t descriptor, uint32_t chunk, uint32_t* moved);
  uint32_t ChunkOf(size_t remaining) const;
  int64_t WriteChunks(int32_t descriptor, const uint8_t* data, size_t count);
  int64_t ReadChunks(int32_t descriptor, uint8_t* data, size_t count);
  int64_t WriteConsole(int32_t descriptor, const void* data, size_t count);
  int64_t ReadConsole(void* data, size_t count);
  void RefillConsoleLine();
  bool TakeConsoleByte(char c);
  void RememberName(int32_t handle, const char* name);

  FileServiceLink link_;
  char names_[kHandleCount][file_wire::kNameSize] = {};
  char consoleLine_[kConsoleLineSize] = {};
  size_t consoleLength_ = 0;
  size_t consolePosition_ = 0;
};

// The module's one client, used by the standard file functions.
extern FileServiceClient fileServiceClient;

// The error number (EACCES, ...) that the runtime library sets for a file
// service error code.
int ErrorNumberOf(int32_t fileError);

// File service open flags for the runtime library's (O_WRONLY | O_CREAT ...).
uint32_t FileOpenFlags(int libraryFlags);
