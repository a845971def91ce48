#pragma once
// One operator session of `kineta run` in a scratch folder, and the helpers
// the end-to-end tests read its outcome with.

#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/scratch_folder.h"
#include "tests/support/kineta_process.h"

namespace e2e {

// The shared process helper, in the words every end-to-end test uses.
using kineta_test::KinetaPath;
using kineta_test::KinetaProcess;
using kineta_test::RunFromFile;
using kineta_test::RunResult;
using kineta_test::RunScripted;

// `kineta run [--fast] --storage <folder>/storage`.
std::vector<std::string> RunArguments(const ScratchFolder& folder, bool fast);

// A scripted fast session: the answers, then the end of the console.
RunResult RunFastSession(const ScratchFolder& folder, std::string_view answers);

// The answers, one line each.
std::string Answers(const std::vector<std::string>& lines);

// kineta's line on stderr when the file typed as `name` has been closed.
std::string SavedLine(const ScratchFolder& folder, const std::string& name);

// kineta's line on stderr when a test of joint `name` (index `joint`) starts
// recording with gain words P, I, D (default shifts) and a target in degrees.
std::string RecordingLine(const std::string& name, int p, int i, int d, int target);

std::vector<std::string> Lines(const std::string& text);

// Takes the text of a log line of level `level` ("[oid:%08x,prio:%ld] %s");
// false when `line` is not one.
bool LogLineText(const std::string& line, int level, std::string& text);

// Status, stdout and stderr, for failure messages.
std::string Describe(const RunResult& result);

}  // namespace e2e
