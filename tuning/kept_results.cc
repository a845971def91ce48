/*
 * Copies a session's data file into the results folder and then appends its journal line, flushing
 * each stage before the next begins. Keep runs MakeDataFolder, PlaceDataFile and Journal in that
 * order and stops at the first failure, so a line is written only once its file has its final
 * name. Each stage fills the caller's error text when it fails, and calls the watcher, if one is
 * set, after the steps it reports.
 */
#include "tuning/kept_results.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "analysis/run_journal.h"
#include "host/services/medium_sync.h"
#include "host/services/staged_replacement.h"
#include "host/services/unfinished_save_name.h"
#include "host/services/unique_fd.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// Relative on purpose: joining an absolute path with `/` would discard the results folder in front
// of it.
constexpr const char* kDataFolder = "KINETA/MW/DATA/P";
constexpr const char* kRobotDataFolder = "/RM/KINETA/MW/DATA/P/";

// Reads errno, so it has to run before another call can change it.
std::string Why(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool SyncFolderAt(const fs::path& folder) {
  platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.Valid() && platform::SyncFolder(fd.Get());
}

// Copies the whole of `from` into `to`, which is open for writing.
bool CopyBytes(const std::string& from, int to) {
  const platform::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.Valid()) return false;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t got = ::read(in.Get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    ssize_t done = 0;
    // A write may take only part of the buffer: if 40000 of 65536 bytes go out, the next one
    // starts at offset 40000 with 25536 left.
    while (done < got) {
      const ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
  }
}

}  // namespace

KeptResults::KeptResults(std::string folder) : folder_(std::move(folder)) {}

std::string KeptResults::DataFile(const std::string& name) const {
  return (fs::path(folder_) / kDataFolder / name).string();
}

// Each folder made here is flushed in its parent, so the data folder's own
// entry survives as its files do.
bool KeptResults::MakeDataFolder(std::string* error) {
  if (dataFolderMade_) return true;
  fs::path walked;
  // For a folder "out" this makes out, out/KINETA, out/KINETA/MW and so on, since mkdir creates
  // one level at a time. A level that already exists is passed over.
  for (const fs::path& part : fs::path(folder_) / kDataFolder) {
    const fs::path parent = walked.empty() ? fs::path(".") : walked;
    walked /= part;
    if (::mkdir(walked.c_str(), 0777) == 0) {
      if (!SyncFolderAt(parent)) {
        *error = Why("cannot flush the folder", parent.string());
        return false;
      }
    } else if (errno != EEXIST) {
      *error = Why("cannot make", walked.string());
      return false;
    }
  }
  std::error_code ec;
  // EEXIST is also what mkdir reports for a plain file of that name, so the end of the walk is
  // checked to be a folder.
  if (!fs::is_directory(walked, ec)) {
    *error = "cannot keep files in " + walked.string() + ": not a folder";
    return false;
  }
  // Set only after the whole walk succeeded, so a failed attempt is tried again by the next Keep.
  dataFolderMade_ = true;
  return true;
}

bool KeptResults::PlaceDataFile(const std::string& from, const std::string& name,
                                std::string* error) {
  static std::atomic<uint64_t> serial{0};
  const fs::path dataFolder = fs::path(folder_) / kDataFolder;
  // The process id and a counter that rises with each call keep concurrent copies of the same case
  // from sharing a hidden name.
  const std::string hidden = platform::UnfinishedSaveName(name, ::getpid(), ++serial);
  platform::UniqueFd folder(::open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid()) {
    *error = Why("cannot open", dataFolder.string());
    return false;
  }
  // Opened relative to the folder's descriptor, which must happen before that descriptor is moved
  // into `save`. O_EXCL refuses a hidden name that already exists instead of writing into it.
  platform::UniqueFd file(
      ::openat(folder.Get(), hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!file.Valid()) {
    *error = Why("cannot write", (dataFolder / hidden).string());
    return false;
  }
  // A rerun into the same folder replaces the case's file, as its journal's
  // newest line then says.
  platform::StagedReplacement save(std::move(folder), hidden, name, false);
  if (!CopyBytes(from, file.Get())) {
    *error = Why("cannot copy " + from + " to", (dataFolder / hidden).string());
    return false;  // the hidden file goes with `save`
  }
  const char* failedStep = "";
  // Sealing comes before Commit so that the final name never points at bytes still waiting to be
  // flushed.
  if (!save.Seal(file, &failedStep)) {
    *error = Why(std::string("cannot keep (") + failedStep + ")", (dataFolder / name).string());
    return false;
  }
  Reached("sealed");
  std::string ignored;
  if (!save.Commit(&ignored, &failedStep)) {
    *error = Why(std::string("cannot keep (") + failedStep + ")", (dataFolder / name).string());
    return false;
  }
  Reached("named");
  return true;
}

bool KeptResults::Journal(const CaseResult& result, const std::string& kept, std::string* error) {
  const std::string journalPath = JournalPathFor(folder_);
  std::error_code ec;
  // Has to be asked before the append, which creates the journal if there is none.
  const bool fresh = !fs::exists(fs::symlink_status(journalPath, ec));
  const std::vector<JournalEntry> journal = LoadJournal(JournalPathFor(result.storageDir));
  // The session's own last journal entry is the template, or a default one if it has none; only
  // the robot path and context are replaced, so its other fields carry over.
  JournalEntry entry = journal.empty() ? JournalEntry{} : journal.back();
  entry.robotPath = kRobotDataFolder + result.row.run.file;
  entry.context = result.row.context;
  if (!AppendJournalEntry(journalPath, entry, kept, error)) return false;
  const fs::path journalFolder = fs::path(journalPath).parent_path();
  // A new journal's name lives in its folder, so that folder is flushed too. A bare "out.journal"
  // has an empty parent path, which stands for the current folder.
  if (fresh && !SyncFolderAt(journalFolder.empty() ? fs::path(".") : journalFolder)) {
    *error = Why("cannot flush the folder of", journalPath);
    return false;
  }
  Reached("journaled");
  return true;
}

bool KeptResults::Keep(const CaseResult& result, std::string* error) {
  const std::string& name = result.row.run.file;
  const std::string kept = DataFile(name);
  return MakeDataFolder(error) && PlaceDataFile(SessionDataFile(result.storageDir), name, error) &&
         Journal(result, kept, error);
}

}  // namespace tools
