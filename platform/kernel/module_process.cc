#include "platform/kernel/module_process.h"

#include <fcntl.h>
#include <signal.h>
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
[[noreturn]] void RunChild(const char* path, int linkFd) {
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
  if (linkFd == module_link::kModuleLinkFd) {
    (void)fcntl(linkFd, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
  } else {
    (void)dup2(linkFd, module_link::kModuleLinkFd);
  }
  // Nothing of the kernel's leaks into a module: it gets its link and the
  // three standard descriptors (stderr stays the terminal's, for the reports
  // of a crashing module), whatever else kineta has open.
  (void)close_range(module_link::kModuleLinkFd + 1, ~0U, 0);
  char* const argv[] = {const_cast<char*>(path), nullptr};
  execv(path, argv);
  _exit(127);
}

}  // namespace

ModuleProcess::~ModuleProcess() {
  CloseLink();
}

std::string ModuleProcess::ResolvePath(const std::string& module, const std::string& moduleDir) {
  if (module.find('/') != std::string::npos) return module;
  return moduleDir + "/" + module;
}

bool ModuleProcess::Start(const std::string& path, std::string& error) {
  if (access(path.c_str(), X_OK) != 0) {
    error = std::strerror(errno);
    return false;
  }
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // The link number is fixed in every module; the environment says so.
  setenv(module_link::kLinkFdVariable, "3", 1);
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::strerror(errno);
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (pid == 0) RunChild(path.c_str(), ends[1]);
  (void)setpgid(pid, pid);  // also here, so the group exists before either side runs on
  close(ends[1]);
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
