#pragma once
// The manifest of a batch folder: every line of a plan, its name and its
// shell command, one a line as "NAME<TAB>COMMAND", written before anything is
// submitted. It is what `--collect` holds the folder against (a line that
// never ran has left nothing else behind) and what `--resume` submits again.
// A queue file has the same form: the lines of one submission.

#include <string>
#include <vector>

namespace tools {

inline constexpr const char* kManifestFile = "kineta-manifest.tsv";

struct ManifestLine {
  std::string name;  // the session's storage folder in the batch folder
  std::string command;
  bool operator==(const ManifestLine&) const = default;
};

// A name a line may have: 1 to 200 letters, digits, '_', '-', '+' or '.',
// not starting with '.', so it is one folder in the batch folder and safe in
// a task script's words.
bool IsBatchLineName(const std::string& name);

std::string FormatManifest(const std::vector<ManifestLine>& lines);

// False with a reason naming the line for anything but well-formed lines:
// a bad name, no tab, a control character in the command, a name twice.
[[nodiscard]] bool ParseManifest(const std::string& text, std::vector<ManifestLine>* lines,
                                 std::string* error);

// The manifest of `folder`: false with a reason (no manifest, too large,
// malformed).
[[nodiscard]] bool ReadManifest(const std::string& folder, std::vector<ManifestLine>* lines,
                                std::string* error);

// Writes `text` to a hidden file beside `path`, then renames it over `path`,
// so a reader (a task on another node, a resumed run) sees the whole old file
// or the whole new one.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, const std::string& text,
                                       std::string* error);

}  // namespace tools
