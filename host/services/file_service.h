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
// it was and stderr says what failed and why (staged_replacement.h gives the
// steps of a save and why a kill at any instant loses nothing).
//
// Everything that touches the medium (opening, reading, writing, syncing,
// renaming) runs off the loop (KernelPort::RunOffLoop), one request at a time
// in the order they came, and each request is answered when its work is done:
// a module's close returns once its file is on the medium, while the robot's
// frames run on. In fast mode time stands still meanwhile, as for any call a
// module waits on, so runs stay deterministic.

#include <functional>
#include <memory>
#include <set>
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

  // What the service knows of a save when it has it recorded.
  struct SaveToRecord {
    std::string robotPath;
    std::string hostPath;  // where the file is saved
    std::string bytesAt;   // the host path that holds the new bytes now
    // The saved file's bytes when the service knows them all (a file written
    // afresh, front to back), else nullptr.
    const std::string* content = nullptr;
  };
  // Records a save off the loop; returns "" or a line for stderr.
  using SaveRecorder = std::function<std::string(const SaveToRecord& save)>;
  // Asked in the loop when an object closes a file it opened for writing (the
  // journal of runs hangs here): the recorder of that save, or an empty one.
  // It runs once the new bytes are on the medium and before they take the
  // file's name, so a save is never in place without its record.
  std::function<SaveRecorder(const std::string& robotPath)> recordSave;
  // Runs between the confinement checks of a file and its open (for tests).
  std::function<void()> beforeOpenForTest;

 private:
  // How a close ended, worked out off the loop.
  struct CloseOutcome {
    bool saved = false;
    const char* failedStep = nullptr;
    int error = 0;
    std::string recordNotice;  // what the recorder said, "" when all went well
  };

  void HandleOpen(const IncomingMessage& message);
  [[nodiscard]] int32_t CheckOpen(OID sender, const FileOpenRequest& request, MediumPath* path,
                                  int* hostFlags, OpenFile* file);
  // In the loop, when the open's work is done.
  void TakeOpened(OID sender, CallToken call, int32_t error, SharedFile file);
  void HandleClose(const IncomingMessage& message);
  void HandleTransfer(const IncomingMessage& message, bool write);
  void HandleAttributes(const IncomingMessage& message);
  void HandleSeek(const IncomingMessage& message);
  // The file `handle` names for `sender` when no other request on it is in
  // flight; it is then marked busy until `Release`.
  SharedFile TakeForRequest(OID sender, int32_t handle);
  static void Release(const SharedFile& file) { file->busy = false; }
  // The sender's shared buffer as the file named it at open, or nullptr.
  uint8_t* MapBuffer(OID sender, const OpenFile& file);
  // Off the loop: puts a closed file in place, recorded by `record` first.
  static CloseOutcome Finish(OpenFile& file, const SaveRecorder& record);
  static bool FinishStaged(OpenFile& file, const SaveRecorder& record, CloseOutcome* outcome);
  static std::string Record(const OpenFile& file, const SaveRecorder& record,
                            const std::string& bytesAt);
  void ReportNotSaved(const OpenFile& file, const char* failedStep, int error);
  void AnnounceSaved(const OpenFile& file);

  template <typename Reply>
  void Answer(CallToken call, const Reply& reply) {
    if (call != 0) (void)kernel_->Reply(call, &reply, sizeof(reply));
  }
  template <typename Reply>
  void Answer(const IncomingMessage& message, const Reply& reply) {
    Answer(message.call, reply);
  }

  KernelPort* kernel_ = nullptr;
  // Used off the loop only, by one piece of work at a time.
  std::unique_ptr<ConfinedDirectory> medium_;
  OpenFileTable files_;  // in the loop only
  std::set<OID> gone_;   // objects that ended: a late open of theirs is dropped
};

}  // namespace platform
