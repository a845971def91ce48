/*
 * Reads a whole file into a string, or gives a short reason when it is not a regular file or
 * exceeds a byte bound. Both public readers open first and then hand the descriptor to ReadOpened,
 * so type and size are judged on the very file that is read, not on a path that may change
 * meanwhile. The variant confined to a folder opens through openat2, or through a component walk
 * where the kernel lacks that call. A failed open comes back as -1 with errno set, which the
 * public readers turn into the reason.
 */
#include "host/files/bounded_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

namespace platform {
namespace {

// Non-blocking, so opening a fifo without a writer returns at once; never the
// controlling terminal.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Owns one descriptor and closes it on scope exit, so the early returns of the readers leak
// nothing. A negative value from a failed open is held but not closed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) (void)::close(fd_);
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (S_ISFIFO(mode)) return "is a fifo, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
  if (S_ISSOCK(mode)) return "is a socket, not a file";
  return "is not a regular file";
}

// The walk sets EISDIR when the path names the folder itself; a plain read-only open of a folder
// succeeds and is refused after fstat instead.
std::string OpenFailure(int error) {
  if (error == EISDIR) return KindOf(S_IFDIR);
  return std::strerror(error);
}

// Reads at most one byte past the bound: a file that grew since fstat is
// still refused, and a huge one is never read to its end.
bool ReadOpened(int fd, size_t maxBytes, std::string* text, std::string* reason) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    *reason = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *reason = KindOf(info.st_mode);
    return false;
  }
  const std::string tooLarge = "is larger than " + SizeText(maxBytes);
  if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    *reason = tooLarge;
    return false;
  }
  // The spare byte lets read report the end without growing the buffer. With a bound of 100, a
  // 100-byte file gets 101 bytes, fills 100 and then reads 0; had it grown to 150, all 101 would
  // fill and it would be refused.
  std::string content(static_cast<size_t>(info.st_size) + 1, '\0');
  size_t length = 0;
  for (;;) {
    if (length == content.size()) {
      if (content.size() > maxBytes) break;
      content.resize(std::min(content.size() * 2, maxBytes + 1));
    }
    const ssize_t got = ::read(fd, content.data() + length, content.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *reason = std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    length += static_cast<size_t>(got);
  }
  if (length > maxBytes) {
    *reason = tooLarge;
    return false;
  }
  content.resize(length);
  *text = std::move(content);
  return true;
}

// Without openat2 (kernels before 5.6): one component at a time, none of them
// a symlink and none "..", so the walk cannot leave the folder.
int OpenBeneathByWalk(int folder, const std::string& relative) {
  std::vector<std::string> parts;
  std::istringstream in(relative);
  for (std::string part; std::getline(in, part, '/');) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      errno = EXDEV;
      return -1;
    }
    parts.push_back(part);
  }
  if (parts.empty()) {
    errno = EISDIR;
    return -1;
  }
  // The walk closes each directory as it moves on, so it starts from a duplicate and the caller's
  // folder stays open.
  int directory = ::dup(folder);
  for (size_t n = 0; n + 1 < parts.size() && directory >= 0; ++n) {
    const int next =
        ::openat(directory, parts[n].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // close may change errno, which the caller needs to word the reason.
    const int saved = errno;
    (void)::close(directory);
    errno = saved;
    directory = next;
  }
  if (directory < 0) return -1;
  const int fd = ::openat(directory, parts.back().c_str(), kReadFlags | O_NOFOLLOW);
  const int saved = errno;
  (void)::close(directory);
  errno = saved;
  return fd;
}

int OpenBeneath(int folder, const std::string& relative) {
  open_how how{};
  how.flags = kReadFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
  // Only ENOSYS leads to the walk; a refusal such as EXDEV is a final answer.
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  return OpenBeneathByWalk(folder, relative);
}

}  // namespace

// A larger unit is used only when it divides evenly, so no bound is rounded: 2048 gives 2 KiB,
// 1536 gives 1536 bytes.
std::string SizeText(size_t bytes) {
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

bool ReadBoundedFile(const std::string& path, size_t maxBytes, std::string* text,
                     std::string* reason) {
  const Descriptor file(::open(path.c_str(), kReadFlags));
  if (file.Get() < 0) {
    *reason = OpenFailure(errno);
    return false;
  }
  return ReadOpened(file.Get(), maxBytes, text, reason);
}

bool ReadBoundedFileInside(const std::string& folder, const std::string& relative, size_t maxBytes,
                           std::string* text, std::string* reason) {
  const Descriptor root(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root.Get() < 0) {
    *reason = "its folder: " + OpenFailure(errno);
    return false;
  }
  const Descriptor file(OpenBeneath(root.Get(), relative));
  if (file.Get() < 0) {
    *reason = errno == EXDEV || errno == ELOOP
                  ? "leads out of the folder (a symbolic link or ..), so it is not read"
                  : OpenFailure(errno);
    return false;
  }
  return ReadOpened(file.Get(), maxBytes, text, reason);
}

}  // namespace platform
