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

// The conversion took the whole answer, bar blanks around it.
bool IsWholeNumber(const char* line, const char* end) {
  if (end == line) return false;  // no digits at all
  while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
  return *end == '\0';
}

}  // namespace

// The answer is read as the conversion reads it, but the operator is told, on
// the log's note line beside the dialogue: "sixteen" silently becoming 0 is a
// test of the wrong gains. Characters that would garble the line show as '?'.
void LimbTrainer::NoteNotANumber(const char* line, int32_t value) {
  char shown[kLineBufferSize];
  int length = 0;
  for (const char* c = line; *c != '\0' && length + 1 < kLineBufferSize; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    shown[length++] = byte >= 0x20 && byte < 0x7f ? *c : '?';
  }
  shown[length] = '\0';
  (void)SystemLog(kLogNote, "\"%s\" is not a number; the tool reads it as %ld", shown,
                  static_cast<long>(value));
}

// Reads one line without its line feed, character by character, so a NUL
// byte is just a character of the line and never ends it early. What does
// not fit the buffer is read and thrown away up to the line feed, so it never
// becomes the answer to the next prompt. False at the end of console input.
bool LimbTrainer::ReadLine(char* buffer, int size) {
  int length = 0;
  bool readAny = false;
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
    readAny = true;
    if (c == '\n') break;
    if (length + 1 < size) buffer[length++] = static_cast<char>(c);
  }
  buffer[length] = '\0';
  return readAny;
}

int32_t LimbTrainer::AskInt(const char* prompt) {
  (void)ConsolePrint("%s", prompt);
  char line[kLineBufferSize];
  (void)ReadLine(line, sizeof line);
  char* end = nullptr;
  const int32_t value = SaturatedInt32(std::strtol(line, &end, 0));
  if (!IsWholeNumber(line, end)) NoteNotANumber(line, value);
  return value;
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
