#pragma once
// "FileSystemManager": the robot's removable medium "/RM", kept in the storage
// folder ("/RM/X" is DIR/X). Requests, each answered with its reply record
// whose first word is the error (file_service_errors.h):
//   1 open (140 bytes)   2 close (4)   3 read (12)   4 write (12)
//   5 attributes (128)   6 seek (12)
// File data moves through the client's shared buffer, named at open; it is
// used only if the client may attach it, and never beyond its size.
// Handles belong to the object that opened them. Paths are confined to the
// folder (see medium_path.h and confined_directory.h).
// A file opened to be written afresh (truncated or created) is written under a
// temporary name and takes its own only at a close after which every write
// succeeded; otherwise the close answers the error, the earlier file stays as
// it was and stderr says what failed and why.

#include <functional>
#include <memory>
#include <string>

#include "host/kernel/system_object.h"
#include "host/services/confined_directory.h"
#include "host/services/medium_path.h"
#include "host/services/open_file_table.h"
#include "wire/file_service_records.h"

namespace platform {

class FileService final : public SystemObject {
 public:
  const char* Name() const override { return "FileSystemManager"; }
  void Start(KernelPort& kernel, OID self) override;
  void OnMessage(const IncomingMessage& message) override;
  // Closes every file the object left open, without announcing any.
  void OnObjectGone(OID oid) override;

  // Runs when a file that was opened for writing is closed by its object,
  // after the "saved" line on stderr (the journal of runs hangs here).
  // `content` is the saved file's bytes when the service knows them all (a
  // file written afresh, front to back), else nullptr.
  std::function<void(const std::string& robotPath, const std::string& hostPath,
                     const std::string* content)>
      onFileClosed;
  // Runs between the confinement checks of a file and its open (for tests).
  std::function<void()> beforeOpenForTest;

 private:
  void HandleOpen(const IncomingMessage& message);
  [[nodiscard]] int32_t CheckOpen(OID sender, const FileOpenRequest& request, MediumPath* path,
                                  int* hostFlags, OpenFile* file);
  void HandleClose(const IncomingMessage& message);
  void HandleTransfer(const IncomingMessage& message, bool write);
  void HandleAttributes(const IncomingMessage& message);
  void HandleSeek(const IncomingMessage& message);
  // The sender's shared buffer as the file named it at open, or nullptr.
  uint8_t* MapBuffer(OID sender, const OpenFile& file);
  // Puts a closed file in place; false with errno and the step that failed.
  [[nodiscard]] bool Finish(OpenFile& file, const char** failedStep);
  void ReportNotSaved(const OpenFile& file, const char* failedStep, int error);
  void AnnounceSaved(const OpenFile& file);

  template <typename Reply>
  void Answer(const IncomingMessage& message, const Reply& reply) {
    if (message.call != 0) (void)kernel_->Reply(message.call, &reply, sizeof(reply));
  }

  KernelPort* kernel_ = nullptr;
  std::unique_ptr<ConfinedDirectory> medium_;
  OpenFileTable files_;
};

}  // namespace platform
