/*
 * Walks the storage folder tree and settles what interrupted saves left in it. The journal's last
 * line is mended first, then its entries are read once into a set of path and digest pairs, which
 * decides whether a dead process's temporary file is finished or deleted. Each folder is settled
 * before its subfolders, temporary files before second names. Changes are made by name relative to
 * an open folder descriptor, and the results add up in one SaveRecovery shared by the whole walk.
 */
#include "analysis/unfinished_saves.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/content_digest.h"
#include "analysis/run_journal.h"
#include "host/services/medium_sync.h"
#include "host/services/unfinished_save_name.h"
#include "host/services/unique_fd.h"

namespace tools {
namespace {

namespace fs = std::filesystem;
using platform::UniqueFd;

// Deeper than any path the medium's 127-character names can reach.
constexpr int kDeepestFolder = 64;
constexpr int kMostKeptVersions = 9999;

// A save's bytes as the journal recorded them: the file's absolute path and
// its content's digest.
using JournaledSave = std::pair<std::string, std::string>;

// Journal paths and paths found on the medium both pass through here, so that two spellings of one
// file compare equal. The path is used as given when it cannot be resolved.
std::string Canonical(const fs::path& path) {
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path.string() : resolved.string();
}

// Relative paths in the journal count from the journal's own folder, not from the working
// directory. Entries without a digest are left out, as they could not vouch for any bytes.
std::set<JournaledSave> JournaledSaves(const std::string& journalPath) {
  std::set<JournaledSave> saves;
  const fs::path folder = fs::path(Canonical(journalPath)).parent_path();
  for (const JournalEntry& entry : LoadJournal(journalPath)) {
    if (entry.digest.empty()) continue;
    const fs::path stored(entry.path);
    saves.emplace(Canonical(stored.is_absolute() ? stored : folder / stored), entry.digest);
  }
  return saves;
}

// Signal 0 only probes for the process. EPERM means that it exists but belongs to another user, so
// it counts as alive.
bool WriterIsAlive(pid_t writer) {
  if (writer == ::getpid()) return true;
  return ::kill(writer, 0) == 0 || errno == EPERM;
}

std::vector<std::string> NamesIn(int folder) {
  std::vector<std::string> names;
  // A fresh descriptor, because closedir closes the one it was given while the caller goes on
  // using folder. It also has its own read position, so the folder can be listed repeatedly.
  const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return names;
  DIR* listing = ::fdopendir(readable);
  if (listing == nullptr) {
    (void)::close(readable);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  (void)::closedir(listing);
  return names;
}

bool Lstat(int folder, const std::string& name, struct stat* info) {
  return ::fstatat(folder, name.c_str(), info, AT_SYMLINK_NOFOLLOW) == 0;
}

// The numbered names "NAME.k" in the folder that are the same file as NAME.
std::vector<std::string> SecondNamesOf(int folder, const std::string& target,
                                       const std::vector<std::string>& names) {
  std::vector<std::string> seconds;
  struct stat targetInfo {};
  // A link count below 2 means no second name exists anywhere, which spares the scan.
  if (!Lstat(folder, target, &targetInfo) || !S_ISREG(targetInfo.st_mode) ||
      targetInfo.st_nlink < 2) {
    return seconds;
  }
  const std::string prefix = target + ".";
  for (const std::string& name : names) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    // Only digits may follow the dot: for "gait" this takes "gait.12" but not "gait.bak".
    if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) continue;
    struct stat info {};
    // Inode and device must both match. A numbered file with an inode of its own is a kept earlier
    // version and must not be taken for a spare name.
    if (Lstat(folder, name, &info) && info.st_ino == targetInfo.st_ino &&
        info.st_dev == targetInfo.st_dev) {
      seconds.push_back(name);
    }
  }
  return seconds;
}

// Gives the earlier file under `target` a numbered second name, unless it
// has one or there is nothing to keep.
bool KeepEarlier(int folder, const std::string& target, const std::vector<std::string>& names) {
  struct stat info {};
  // A missing target leaves nothing to keep and is a success; any other error is a failure, so the
  // caller does not rename over a file it could not examine.
  if (!Lstat(folder, target, &info)) return errno == ENOENT;
  if (!S_ISREG(info.st_mode) || info.st_size == 0) return true;
  if (!SecondNamesOf(folder, target, names).empty()) return true;
  // Takes the lowest free number: with NAME.1 and NAME.2 present, both links fail with EEXIST and
  // NAME.3 is made.
  for (int version = 1; version <= kMostKeptVersions; ++version) {
    const std::string candidate = target + "." + std::to_string(version);
    if (::linkat(folder, target.c_str(), folder, candidate.c_str(), 0) == 0) return true;
    if (errno == EEXIST) continue;
    // No hard links on this medium: the earlier file moves aside instead.
    if (::renameat2(folder, target.c_str(), folder, candidate.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Settles one folder. It borrows the descriptor, the journal set and the counters, which must
// outlive it.
class FolderRecovery {
 public:
  FolderRecovery(int folder, const fs::path& path, const std::set<JournaledSave>& journaled,
                 SaveRecovery* recovery)
      : folder_(folder), path_(path), journaled_(journaled), recovery_(recovery) {}

  void Run() {
    names_ = NamesIn(folder_);
    const std::vector<std::string> found = names_;  // names_ follows what is done
    for (const std::string& name : found) {
      platform::UnfinishedSave save;
      if (!platform::ParseUnfinishedSaveName(name, &save)) continue;
      struct stat info {};
      if (!Lstat(folder_, name, &info) || !S_ISREG(info.st_mode)) continue;
      // The save may still be under way, so its temporary file stays and its target is marked, to
      // protect the second name too.
      if (WriterIsAlive(save.writer)) {
        busyTargets_.insert(save.target);
        continue;
      }
      DealWith(name, save.target);
    }
    // Must follow the loop. Until a save is finished, the earlier file's second name is the same
    // file as NAME and would be removed as unused; after the rename NAME is the new file and the
    // second name survives as the kept version.
    RemoveUnusedSecondNames();
    if (changed_) (void)platform::SyncFolder(folder_);
  }

 private:
  void DealWith(const std::string& partial, const std::string& target) {
    // Path and digest must both match an entry: the same bytes journaled for another name do not
    // make this save complete.
    const std::string digest = DigestOfFile((path_ / partial).string());
    const bool recorded =
        !digest.empty() && journaled_.count({Canonical(path_ / target), digest}) != 0;
    changed_ = true;
    if (!recorded) {
      rolledBack_.insert(target);
      Count(::unlinkat(folder_, partial.c_str(), 0) == 0, &recovery_->rolledBack);
      return;
    }
    // The target already holds these bytes, so only the temporary name has to go and no further
    // version is kept.
    if (DigestOfFile((path_ / target).string()) == digest) {  // in place already
      Count(::unlinkat(folder_, partial.c_str(), 0) == 0, &recovery_->finished);
      return;
    }
    const bool kept = KeepEarlier(folder_, target, names_);
    // The rename runs only if the earlier file was kept, since it would otherwise destroy it. On
    // failure the temporary file stays where it is.
    Count(kept && ::renameat(folder_, partial.c_str(), folder_, target.c_str()) == 0,
          &recovery_->finished);
    // Read again because KeepEarlier may have added a numbered name, which RemoveUnusedSecondNames
    // must see if the rename then failed.
    names_ = NamesIn(folder_);
  }

  // A second name the earlier file got for a save that was then rolled back.
  void RemoveUnusedSecondNames() {
    for (const std::string& name : names_) {
      // A live writer may have made the second name and not yet renamed its new file into place.
      if (busyTargets_.count(name) != 0) continue;
      for (const std::string& second : SecondNamesOf(folder_, name, names_)) {
        changed_ = true;
        const bool removed = ::unlinkat(folder_, second.c_str(), 0) == 0;
        // Counted with the save whose temporary file went, if it was seen.
        if (!removed || rolledBack_.insert(name).second) Count(removed, &recovery_->rolledBack);
      }
    }
  }

  // Adds one to the given counter on success and to failed otherwise, so each call counts one
  // outcome.
  void Count(bool done, int* counter) { ++(done ? *counter : recovery_->failed); }

  int folder_;
  fs::path path_;
  const std::set<JournaledSave>& journaled_;
  SaveRecovery* recovery_;
  std::vector<std::string> names_;
  std::set<std::string> busyTargets_;  // names a live kineta is saving
  std::set<std::string> rolledBack_;   // names whose save was rolled back
  bool changed_ = false;
};

void RecoverTree(int folder, const fs::path& path, int depth,
                 const std::set<JournaledSave>& journaled, SaveRecovery* recovery) {
  FolderRecovery(folder, path, journaled, recovery).Run();
  if (depth >= kDeepestFolder) return;
  for (const std::string& name : NamesIn(folder)) {
    // Never through a symlink: only what is inside the folder is touched.
    UniqueFd inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Opening with O_DIRECTORY fails for plain files, so this test also picks out the subfolders.
    if (inner.Valid()) RecoverTree(inner.Get(), path / name, depth + 1, journaled, recovery);
  }
}

// A line cut short by a crash gets its line feed.
void EndCutLine(const std::string& journalPath) {
  UniqueFd journal(::open(journalPath.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  if (!journal.Valid()) return;
  struct stat info {};
  // An empty journal has no last byte to read: the offset below would be -1.
  if (::fstat(journal.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return;
  char last = '\n';
  if (::pread(journal.Get(), &last, 1, info.st_size - 1) != 1 || last == '\n') return;
  if (::write(journal.Get(), "\n", 1) == 1) (void)platform::SyncToMedium(journal.Get());
}

}  // namespace

SaveRecovery FinishUnfinishedSaves(const std::string& storageDir) {
  SaveRecovery recovery;
  const std::string journalPath = JournalPathFor(storageDir);
  EndCutLine(journalPath);
  UniqueFd root(::open(storageDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.Valid()) return recovery;
  // The set is a temporary that lives until the whole call returns, so the references held during
  // the walk stay valid.
  RecoverTree(root.Get(), fs::path(Canonical(storageDir)), 0, JournaledSaves(journalPath),
              &recovery);
  return recovery;
}

std::string DescribeSaveRecovery(const SaveRecovery& recovery, const std::string& storageDir) {
  if (recovery.finished == 0 && recovery.rolledBack == 0 && recovery.failed == 0) return "";
  std::string line = "kineta: saves cut short in " + storageDir + ": " +
                     std::to_string(recovery.finished) + " finished, " +
                     std::to_string(recovery.rolledBack) + " rolled back";
  if (recovery.failed > 0) {
    line += ", " + std::to_string(recovery.failed) + " could not be and stay hidden";
  }
  return line + "\n";
}

}  // namespace tools
