// What kineta finds at start after a save was cut short: a journal anyone may
// have edited, and leftovers of a save in any of its states. Whatever the
// bytes, the start ends without a fault, the name holds its earlier bytes or
// the new ones, no hidden file is left, and nothing outside the storage folder
// is touched (a journal line may name any path at all).
//
// Input: one byte of flags (bit 0 an earlier file, bit 1 its second name,
// bit 2 a leftover temporary file, bit 3 a true journal line for that file's
// bytes), then the journal's text up to the first NUL, then the temporary
// file's bytes.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis/run_journal.h"
#include "analysis/unfinished_saves.h"
#include "host/services/unfinished_save_name.h"

namespace {

namespace fs = std::filesystem;

constexpr char kEarlier[] = "earlier\n";

struct Folders {
  Folders() {
    // In memory where there is a tmpfs: a start flushes what it changes.
    const bool inMemory = ::access("/dev/shm", W_OK) == 0;
    std::string pattern =
        inMemory ? "/dev/shm/kineta-fuzz-saves-XXXXXX" : "/tmp/kineta-fuzz-saves-XXXXXX";
    base = ::mkdtemp(pattern.data());
    fs::create_directories(base / "outside");
    std::ofstream(base / "outside/run") << kEarlier;
    // A writer that has ended, so its leftovers are the start's to deal with.
    ended = ::fork();
    if (ended == 0) ::_exit(0);
    int status = 0;
    (void)::waitpid(ended, &status, 0);
    ::atexit([] { fs::remove_all(Get().base); });
  }
  static Folders& Get() {
    static Folders folders;
    return folders;
  }
  fs::path base;
  pid_t ended = 0;
};

std::string Contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Folders& folders = Folders::Get();
  const fs::path storage = folders.base / "storage";
  const fs::path folder = storage / "KINETA/MW/DATA/P";
  fs::remove_all(storage);
  fs::remove(folders.base / "storage.journal");
  fs::create_directories(folder);

  const uint8_t flags = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = rest.find('\0');
  const std::string journal = rest.substr(0, split);
  const std::string bytes = split == std::string::npos ? "" : rest.substr(split + 1);
  const std::string journalPath = tools::JournalPathFor(storage.string());
  Put(journalPath, journal);
  if ((flags & 1) != 0) Put(folder / "run", kEarlier);
  if ((flags & 3) == 3) fs::create_hard_link(folder / "run", folder / "run.1");
  if ((flags & 4) != 0) {
    Put(folder / platform::UnfinishedSaveName("run", folders.ended, 1), bytes);
  }
  if ((flags & 8) != 0) {
    tools::JournalEntry entry{"2027-01-01T00:00:00Z", "/RM/KINETA/MW/DATA/P/run", "", "", {}, {}};
    std::string error;
    (void)tools::JournalWriter(journalPath)
        .Append(entry, (folder / "run").string(), &bytes, &error);
  }

  const tools::SaveRecovery recovery = tools::FinishUnfinishedSaves(storage.string());
  if (recovery.failed != 0) std::abort();
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (platform::IsUnfinishedSaveName(entry.path().filename().string())) std::abort();
  }
  if ((flags & 1) != 0) {
    const std::string now = Contents(folder / "run");
    if (now != kEarlier && now != bytes) std::abort();
    // The earlier bytes are kept whatever took the name.
    if (now != kEarlier && Contents(folder / "run.1") != kEarlier) std::abort();
  }
  if (Contents(folders.base / "outside/run") != kEarlier) std::abort();
  if (std::distance(fs::directory_iterator(folders.base / "outside"), fs::directory_iterator()) !=
      1) {
    std::abort();
  }
  return 0;
}
