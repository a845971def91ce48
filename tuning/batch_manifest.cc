/*
 * Writes and reads the tab-separated list of a batch's session names and commands. ParseManifest
 * is the strict side: it refuses anything that FormatManifest would not produce from valid lines.
 * ReadManifest adds a size limit and puts the path in front of each reason. WriteFileAtomically
 * replaces a file through a flushed temporary one, so its order of write, flush, rename and folder
 * flush must be kept.
 */
#include "tuning/batch_manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "analysis/printable_text.h"
#include "host/files/bounded_file.h"
#include "host/services/medium_sync.h"
#include "host/services/unique_fd.h"

namespace tools {
namespace {

// 10000 lines of a few hundred bytes each, with room to spare.
constexpr size_t kMaxManifestBytes = 64u << 20;
// Leaves room for suffixes such as ".started" within the 255 bytes that Linux file systems
// commonly allow for a name.
constexpr size_t kMaxNameBytes = 200;

bool NameByte(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
         ch == '_' || ch == '-' || ch == '+' || ch == '.';
}

// False with errno; a write that takes nothing counts as a full medium.
bool WriteWhole(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    // write() may take only part of the text, so the loop goes on from where it stopped.
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

bool SyncFolderOf(const std::string& folder) {
  const platform::UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.Valid() && platform::SyncFolder(fd.Get());
}

bool HasControlByte(const std::string& text) {
  for (const char ch : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be -61 and pass for a control byte
    // without this cast.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

}  // namespace

bool IsBatchLineName(const std::string& name) {
  // Refusing a leading dot also rules out "." and "..", which would point outside the line's own
  // folder.
  if (name.empty() || name.size() > kMaxNameBytes || name[0] == '.') return false;
  for (const char ch : name) {
    if (!NameByte(ch)) return false;
  }
  return true;
}

// Checks and escapes nothing: a tab in a name or a line feed in a command would yield text that
// ParseManifest misreads or refuses.
std::string FormatManifest(const std::vector<ManifestLine>& lines) {
  std::string text;
  for (const ManifestLine& line : lines) {
    text += line.name;
    text += '\t';
    text += line.command;
    text += '\n';
  }
  return text;
}

bool ParseManifest(const std::string& text, std::vector<ManifestLine>* lines, std::string* error) {
  std::set<std::string> names;
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    ++number;
    const size_t end = text.find('\n', start);
    // A last line without its line feed may hold half a command, so it is refused rather than run.
    if (end == std::string::npos) {
      *error = "line " + std::to_string(number) + " has no line feed (the file was cut short)";
      return false;
    }
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // The first tab splits the line. A second one would fall into the command and be refused there
    // as a control character.
    const size_t tab = line.find('\t');
    const std::string where = "line " + std::to_string(number) + ": ";
    if (tab == std::string::npos) {
      *error = where + "no tab between the name and the command";
      return false;
    }
    ManifestLine entry{line.substr(0, tab), line.substr(tab + 1)};
    if (!IsBatchLineName(entry.name)) {
      *error = where + "'" + PrintableText(entry.name) + "' is no session name";
      return false;
    }
    if (entry.command.empty() || HasControlByte(entry.command)) {
      *error = where + "the command is empty or holds a control character";
      return false;
    }
    // Two lines of one name would share a storage folder and status files.
    if (!names.insert(entry.name).second) {
      *error = where + entry.name + " is named twice";
      return false;
    }
    // Lines before a bad one have already been added when the parse fails, so a caller must not
    // use `lines` after false.
    lines->push_back(std::move(entry));
  }
  return true;
}

bool ReadManifest(const std::string& folder, std::vector<ManifestLine>* lines, std::string* error) {
  const std::string path = folder + "/" + kManifestFile;
  std::string text;
  std::string reason;
  if (!platform::ReadBoundedFile(path, kMaxManifestBytes, &text, &reason)) {
    *error = path + ": " + reason;
    return false;
  }
  if (!ParseManifest(text, lines, &reason)) {
    *error = path + ": " + reason;
    return false;
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // Lies in the target's own folder because rename() is atomic only within one file system. The
  // leading dot keeps it apart from any valid line name.
  std::string hidden = folder + "/." + base + ".XXXXXX";
  // mkstemp replaces the X's in place, so `hidden` then holds the real name. It creates the file
  // with mode 0600, hence the fchmod below.
  const int fd = mkstemp(hidden.data());
  if (fd < 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // The bytes are on the medium before the name points at them, else a crash
  // could leave the new name on an empty file.
  const bool whole = WriteWhole(fd, text) && fchmod(fd, 0644) == 0 && platform::SyncToMedium(fd);
  // close() may change errno, so the reason of a failed write is kept first.
  const int savedErrno = errno;
  close(fd);
  // A file that was not written whole is never renamed, so the old one at `path` stays as it was.
  if (!whole || rename(hidden.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(whole ? errno : savedErrno);
    unlink(hidden.c_str());
    return false;
  }
  // The rename lives in the folder: until the folder is flushed a crash may
  // bring back the old file, or none, although the caller went on.
  if (!SyncFolderOf(folder)) {
    *error = "cannot flush the folder of " + path + ": " + std::strerror(errno);
    // The new file is already in place here; false only says that it may not survive a crash.
    return false;
  }
  return true;
}

}  // namespace tools
