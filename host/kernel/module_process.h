#pragma once
// One module process as the kernel starts it: its own process group, /dev/null
// as stdin, no signal blocked or ignored, and the kernel link as descriptor
// module_link::kModuleLinkFd. The kernel keeps the other end. In fast mode it
// also gets the link's shared-memory lane as descriptor link_ring::kRingFd,
// mapped here as well.
// It owns the process and the kernel's descriptor of the link; what travels
// on the link is the module link's business, not this one's.

#include <sys/types.h>

#include <string>

#include "wire/link_ring.h"

namespace platform {

class ModuleProcess {
 public:
  ModuleProcess() = default;
  ~ModuleProcess();
  ModuleProcess(const ModuleProcess&) = delete;
  ModuleProcess& operator=(const ModuleProcess&) = delete;

  // A name without '/' is looked up in `moduleDir`; a path is used as given.
  static std::string ResolvePath(const std::string& module, const std::string& moduleDir);

  // Starts the executable at `path`, with a shared-memory lane when `withLane`.
  // On failure `error` says why, in a few words.
  [[nodiscard]] bool Start(const std::string& path, std::string& error, bool withLane = false);

  pid_t Pid() const { return pid_; }
  int LinkFd() const { return linkFd_; }
  // The lane both processes map; null without one.
  link_ring::Layout* Lane() const { return lane_; }
  // Closes the kernel's end: a module waiting on the link sees it end.
  void CloseLink();
  // SIGKILL to its process group.
  void Kill();
  bool Reaped() const { return reaped_; }
  // Records the status waitpid gave; describes how it ended ("exited with
  // status 3", "killed by signal 9").
  void SetReaped(int waitStatus);
  const std::string& EndDescription() const { return ended_; }

 private:
  pid_t pid_ = -1;
  int linkFd_ = -1;
  link_ring::Layout* lane_ = nullptr;
  bool reaped_ = false;
  std::string ended_;
};

}  // namespace platform
