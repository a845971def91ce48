// The console dialogue: prompts, line input and the test parameters.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "app/limb_trainer.h"
#include "framework/robot_api.h"
#include "framework/system_log.h"

namespace {

constexpr int kLineBufferSize = 80;

int32_t SaturatedInt32(long value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Throws away what is left of a line that did not fit its buffer, so it never
// becomes the answer to the next prompt.
void DiscardRestOfLine() {
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
}

}  // namespace

// Reads one line without its line feed. False at the end of console input.
bool LimbTrainer::ReadLine(char* buffer, int size) {
  if (std::fgets(buffer, size, stdin) == nullptr) {
    buffer[0] = '\0';
    return false;
  }
  const size_t length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] == '\n') {
    buffer[length - 1] = '\0';
  } else if (length + 1 == static_cast<size_t>(size)) {
    DiscardRestOfLine();
  }
  return true;
}

int32_t LimbTrainer::AskInt(const char* prompt) {
  (void)ConsolePrint("%s", prompt);
  char line[kLineBufferSize];
  (void)ReadLine(line, sizeof line);
  return SaturatedInt32(std::strtol(line, nullptr, 0));
}

LimbTrainer::Answer LimbTrainer::AskYesNoAnswer(const char* prompt) {
  for (;;) {
    (void)ConsolePrint("%s", prompt);
    char line[kLineBufferSize];
    if (!ReadLine(line, sizeof line)) return Answer::kNoInput;
    if (std::strcmp(line, "y") == 0) return Answer::kYes;
    if (std::strcmp(line, "n") == 0) return Answer::kNo;
  }
}

bool LimbTrainer::AskYesNo(const char* prompt) {
  return AskYesNoAnswer(prompt) == Answer::kYes;
}

// The menu is shown again until the index names one of the offered joints, so
// `jointIndex` never leaves the joint table.
void LimbTrainer::AskJointIndex() {
  for (;;) {
    for (const char* line : limb::kMenuLines) (void)ConsolePrint("%s", line);
    const int32_t menuIndex = AskInt("jointIndex > ");
    if (menuIndex >= 0 && menuIndex < limb::kMenuJointCount) {
      jointIndex = menuIndex + limb::kMenuJointOffset;
      return;
    }
  }
}

void LimbTrainer::AskParameters() {
  AskJointIndex();
  pgain = static_cast<uint16_t>(AskInt("pgain > "));
  igain = static_cast<uint16_t>(AskInt("igain > "));
  dgain = static_cast<uint16_t>(AskInt("dgain > "));
  desiredValue = AskInt("desiredValue [deg] > ");
  commandFrames = 0;
  sensorFrames = 0;
  (void)KINETA::ApplyJointGains(jointRefs[jointIndex], pgain, igain, dgain, limb::kGainParam4,
                                limb::kGainParam5, limb::kGainParam6);
}
