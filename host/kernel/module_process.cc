#include "host/kernel/module_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "wire/link_records.h"

namespace platform {
namespace {

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunChild(const char* path, int linkFd, int laneFd) {
  (void)setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  (void)sigprocmask(SIG_SETMASK, &none, nullptr);
  (void)signal(SIGPIPE, SIG_DFL);
  const int devNull = open("/dev/null", O_RDONLY);
  if (devNull >= 0 && devNull != 0) {
    (void)dup2(devNull, 0);
    close(devNull);
  }
  // Both descriptors go to their fixed numbers; copies above them first, so
  // neither lands on the other's number before it has moved.
  const int link = fcntl(linkFd, F_DUPFD, module_link::kModuleLinkFd + 8);
  const int lane = laneFd < 0 ? -1 : fcntl(laneFd, F_DUPFD, module_link::kModuleLinkFd + 8);
  (void)dup2(link, module_link::kModuleLinkFd);  // the copy dup2 makes is not close-on-exec
  if (lane >= 0) (void)dup2(lane, link_ring::kRingFd);
  // Nothing of the kernel's leaks into a module: it gets its link (and lane)
  // and the three standard descriptors (stderr stays the terminal's, for the
  // reports of a crashing module), whatever else kineta has open.
  (void)close_range(lane >= 0 ? link_ring::kRingFd + 1 : module_link::kModuleLinkFd + 1, ~0U, 0);
  char* const argv[] = {const_cast<char*>(path), nullptr};
  execv(path, argv);
  _exit(127);
}

// A zero-filled region for the lane: every count and futex word starts at 0.
int NewLane(link_ring::Layout** mapped) {
  const int fd = memfd_create("kineta-lane", MFD_CLOEXEC);
  if (fd < 0) return -1;
  void* base = MAP_FAILED;
  if (ftruncate(fd, sizeof(link_ring::Layout)) == 0) {
    base = mmap(nullptr, sizeof(link_ring::Layout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (base == MAP_FAILED) {
    close(fd);
    return -1;
  }
  *mapped = static_cast<link_ring::Layout*>(base);
  return fd;
}

}  // namespace

ModuleProcess::~ModuleProcess() {
  CloseLink();
  if (lane_ != nullptr) (void)munmap(lane_, sizeof(link_ring::Layout));
}

std::string ModuleProcess::ResolvePath(const std::string& module, const std::string& moduleDir) {
  if (module.find('/') != std::string::npos) return module;
  return moduleDir + "/" + module;
}

bool ModuleProcess::Start(const std::string& path, std::string& error, bool withLane) {
  if (access(path.c_str(), X_OK) != 0) {
    error = std::strerror(errno);
    return false;
  }
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    error = std::strerror(errno);
    return false;
  }
  int laneFd = -1;
  if (withLane && (laneFd = NewLane(&lane_)) < 0) {
    error = std::strerror(errno);
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  // The link number is fixed in every module; the environment says so.
  setenv(module_link::kLinkFdVariable, "3", 1);
  if (laneFd >= 0) {
    setenv(link_ring::kRingFdVariable, "4", 1);
  } else {
    unsetenv(link_ring::kRingFdVariable);
  }
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::strerror(errno);
    close(ends[0]);
    close(ends[1]);
    if (laneFd >= 0) close(laneFd);
    return false;
  }
  if (pid == 0) RunChild(path.c_str(), ends[1], laneFd);
  (void)setpgid(pid, pid);  // also here, so the group exists before either side runs on
  close(ends[1]);
  if (laneFd >= 0) close(laneFd);  // the mapping stays
  pid_ = pid;
  linkFd_ = ends[0];
  return true;
}

void ModuleProcess::CloseLink() {
  if (linkFd_ >= 0) close(linkFd_);
  linkFd_ = -1;
}

void ModuleProcess::Kill() {
  if (pid_ > 0 && !reaped_) (void)kill(-pid_, SIGKILL);
}

void ModuleProcess::SetReaped(int waitStatus) {
  reaped_ = true;
  if (WIFEXITED(waitStatus)) {
    ended_ = "exited with status " + std::to_string(WEXITSTATUS(waitStatus));
  } else if (WIFSIGNALED(waitStatus)) {
    ended_ = "killed by signal " + std::to_string(WTERMSIG(waitStatus));
  } else {
    ended_ = "ended";
  }
}

}  // namespace platform
