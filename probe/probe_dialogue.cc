// The probe's console dialogue: the prompts of probe_prompts.h, their
// defaults and the checks on each answer.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/system_log.h"
#include "probe/joint_probe.h"
#include "probe/probe_prompts.h"

namespace {

// ReadLine keeps one place for the terminating null, so an answer read into a buffer of this size
// has at most 79 characters.
constexpr int kLineBufferSize = 80;
constexpr int kWhySize = 160;

// The medium's file names: letters, digits and these, no folder.
constexpr const char kNamePunctuation[] = "$&#{}~%'()-@^`!_.";

// The dot is among the allowed characters, so "." and ".." need their own refusal, as does the
// empty name. Letters are compared by range rather than with isalpha, which keeps the result
// independent of the locale.
bool IsMediumName(const char* name) {
  if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
    return false;
  }
  for (const char* c = name; *c != '\0'; ++c) {
    const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
    const bool digit = *c >= '0' && *c <= '9';
    if (!letter && !digit && std::strchr(kNamePunctuation, *c) == nullptr) return false;
  }
  return true;
}

// These words are both what the prompt shows as its default and what AskTestKind compares the
// answer with, so a default taken by an empty answer matches a kind.
const char* TestName(probe::TestKind kind) {
  switch (kind) {
    case probe::TestKind::kChirp:
      return probe::kChirpName;
    case probe::TestKind::kRelay:
      return probe::kRelayName;
    case probe::TestKind::kSine:
    default:
      return probe::kSineName;
  }
}

// A gain word as the tuning tool reads it: automatic base (0x10 is 16, 010 is 8).
bool ParseGainWord(const char* text, uint16_t* gain) {
  char* end = nullptr;
  // strtol also skips blanks in front of the number. Base 0 reads "08" as octal: only the "0" is
  // taken, `end` stays on the "8", and the word is refused below.
  const long value = std::strtol(text, &end, 0);
  if (end == text) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
  // The range is checked on the long, before the cast: 65536 would otherwise wrap to gain 0. A
  // number too large for a long comes back as the long's limit and is refused here as well.
  // `*gain` keeps its value on a refusal.
  if (*end != '\0' || value < 0 || value > 0xffff) return false;
  *gain = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

// One line without its line feed, read character by character. What does not
// fit is read up to the line feed and thrown away, so it never answers the
// next prompt; the line is then too long.
JointProbe::Line JointProbe::ReadLine(char* buffer, int size) {
  int length = 0;
  // Tells an empty line from the end of the input: a lone line feed sets it and gives an empty
  // answer, while EOF as the first thing read leaves it false. A last line without a line feed
  // still counts as read.
  bool readAny = false;
  bool tooLong = false;
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
    readAny = true;
    if (c == '\n') break;
    // With a size of 80, characters 1 to 79 are stored and the 80th sets `tooLong`. The place left
    // over takes the null below.
    if (length + 1 < size) {
      buffer[length++] = static_cast<char>(c);
    } else {
      tooLong = true;
    }
  }
  buffer[length] = '\0';
  if (!readAny) return Line::kEnded;
  return tooLong ? Line::kTooLong : Line::kRead;
}

// Shows `prompt`, reads the answer; an empty answer is `fallback`. False once
// the console input has ended.
bool JointProbe::Ask(const char* prompt, const char* fallback, char* answer, int size) {
  // Only a line that is too long repeats the prompt here. Whether the answer makes sense is for
  // the caller to check, and the caller has its own loop around this one.
  for (;;) {
    (void)ConsolePrint("%s", prompt);
    const Line line = ReadLine(answer, size);
    if (line == Line::kEnded) return false;
    if (line == Line::kTooLong) {
      Refuse("the answer is too long");
      continue;
    }
    // The fallback is copied into `answer`, so callers parse and check it just like typed text. A
    // line of blanks is not empty and reaches the caller as it is.
    if (answer[0] == '\0') {
      std::snprintf(answer, static_cast<size_t>(size), "%s", fallback);
    }
    return true;
  }
}

// The operator's answer was refused: one line beside the dialogue, which then
// shows the same prompt again.
void JointProbe::Refuse(const char* why) {
  (void)SystemLog(kLogNote, "%s", why);
}

// Must be the first question: the joint chosen here sets the gains that the next prompts offer,
// and the held angle and stops that AskAmplitude checks against.
bool JointProbe::AskJoint(Answers& next) {
  const char* fallback = next.joint >= 0 ? probe::kJointNames[next.joint] : probe::kDefaultJoint;
  char prompt[kLineBufferSize];
  std::snprintf(prompt, sizeof prompt, probe::kJointPrompt, fallback);
  for (;;) {
    char answer[kLineBufferSize];
    if (!Ask(prompt, fallback, answer, sizeof answer)) return false;
    const int joint = probe::JointIndexOf(answer);
    if (joint >= 0) {
      // Default gains are loaded only on a change of joint, so naming the same joint again keeps
      // the gains the operator last gave. Going from HEAD_TILT to HEAD_PAN, for example, makes the
      // next prompts offer 8, 2 and 4.
      if (joint != next.joint) {
        const probe::GainRow& gains = probe::kDefaultGains[joint];
        next.pgain = gains.pgain;
        next.igain = gains.igain;
        next.dgain = gains.dgain;
      }
      next.joint = joint;
      return true;
    }
    char why[kWhySize];
    // The quoted answer is cut at 40 characters so that the list of names after it still fits in
    // `why`.
    std::snprintf(why, sizeof why,
                  "\"%.40s\" is no joint: one of HEAD_TILT, HEAD_PAN, HEAD_NOD, RFLEG_J1 to "
                  "LRLEG_J3, TAIL_TILT, TAIL_PAN",
                  answer);
    Refuse(why);
  }
}

// `fallback` is passed by value, so `gain` may point at the very field it came from, as it does in
// RunDialogue.
bool JointProbe::AskGain(const char* format, uint16_t fallback, uint16_t* gain) {
  char prompt[kLineBufferSize];
  std::snprintf(prompt, sizeof prompt, format, static_cast<unsigned>(fallback));
  char fallbackText[16];
  // Plain decimal without leading zeros, which ParseGainWord's automatic base reads back as the
  // same number.
  std::snprintf(fallbackText, sizeof fallbackText, "%u", static_cast<unsigned>(fallback));
  for (;;) {
    char answer[kLineBufferSize];
    if (!Ask(prompt, fallbackText, answer, sizeof answer)) return false;
    if (ParseGainWord(answer, gain)) return true;
    char why[kWhySize];
    std::snprintf(why, sizeof why, "\"%.40s\" is no gain word: a whole number from 0 to 65535",
                  answer);
    Refuse(why);
  }
}

// Asked before the amplitude, because CheckAmplitude words its refusal by the kind already set in
// `next`. The match is exact, so "Sine" is refused.
bool JointProbe::AskTestKind(Answers& next) {
  const char* fallback = asked_ ? TestName(next.plan.kind) : probe::kDefaultTest;
  char prompt[kLineBufferSize];
  std::snprintf(prompt, sizeof prompt, probe::kTestPrompt, fallback);
  for (;;) {
    char answer[kLineBufferSize];
    if (!Ask(prompt, fallback, answer, sizeof answer)) return false;
    constexpr probe::TestKind kKinds[] = {probe::TestKind::kSine, probe::TestKind::kChirp,
                                          probe::TestKind::kRelay};
    for (const probe::TestKind kind : kKinds) {
      if (std::strcmp(answer, TestName(kind)) == 0) {
        next.plan.kind = kind;
        return true;
      }
    }
    char why[kWhySize];
    std::snprintf(why, sizeof why, "\"%.40s\" is no test: sine, chirp or relay", answer);
    Refuse(why);
  }
}

// Needs `next.joint` to be a valid index, since it picks the held angle. The fallback is the last
// amplitude and is checked anew: 30 deg fits HEAD_TILT held at 0, but an empty answer is refused
// if the joint is now TAIL_TILT, whose stops are at 25 deg either way.
bool JointProbe::AskAmplitude(Answers& next) {
  char fallback[32];
  probe::FormatNumber(next.plan.amplitudeDeg, fallback, sizeof fallback);
  char prompt[kLineBufferSize];
  std::snprintf(prompt, sizeof prompt, probe::kAmplitudePrompt, fallback);
  for (;;) {
    char answer[kLineBufferSize];
    if (!Ask(prompt, fallback, answer, sizeof answer)) return false;
    double amplitude = 0.0;
    char why[kWhySize];
    if (!probe::ParseNumber(answer, &amplitude)) {
      std::snprintf(why, sizeof why, "\"%.40s\" is not a number of degrees", answer);
    } else if (probe::CheckAmplitude(next.plan, amplitude, next.joint, holdDeg_[next.joint], why,
                                     sizeof why)) {
      next.plan.amplitudeDeg = amplitude;
      return true;
    }
    Refuse(why);
  }
}

bool JointProbe::AskFrequencies(Answers& next) {
  char fallback[kLineBufferSize];
  if (next.plan.frequencyCount > 0) {
    probe::FormatFrequencies(next.plan, fallback, sizeof fallback);
  } else {
    std::snprintf(fallback, sizeof fallback, "%s", probe::kDefaultFrequencies);
  }
  // Twice the usual size, because the prompt's own text comes on top of a fallback that may fill a
  // whole line buffer.
  char prompt[2 * kLineBufferSize];
  std::snprintf(prompt, sizeof prompt, probe::kFrequenciesPrompt, fallback);
  for (;;) {
    char answer[2 * kLineBufferSize];
    if (!Ask(prompt, fallback, answer, sizeof answer)) return false;
    char why[kWhySize];
    // ParseFrequencies leaves the plan alone when it refuses, so a bad list never ends up half
    // stored.
    if (probe::ParseFrequencies(answer, &next.plan, why, sizeof why)) return true;
    Refuse(why);
  }
}

bool JointProbe::AskChirp(Answers& next) {
  struct NumberPrompt {
    const char* format;
    double* value;
  };
  // The order matters: "to" is checked against the "from" accepted just before it. After a "from"
  // of 2, a "to" of 1.5 is refused.
  const NumberPrompt prompts[] = {{probe::kFromPrompt, &next.plan.fromHz},
                                  {probe::kToPrompt, &next.plan.toHz},
                                  {probe::kDurationPrompt, &next.plan.durationS}};
  for (const NumberPrompt& asked : prompts) {
    char fallback[32];
    probe::FormatNumber(*asked.value, fallback, sizeof fallback);
    char prompt[kLineBufferSize];
    std::snprintf(prompt, sizeof prompt, asked.format, fallback);
    for (;;) {
      char answer[kLineBufferSize];
      if (!Ask(prompt, fallback, answer, sizeof answer)) return false;
      double value = 0.0;
      char why[kWhySize];
      bool fits = false;
      if (!probe::ParseNumber(answer, &value)) {
        std::snprintf(why, sizeof why, "\"%.40s\" is not a number", answer);
      } else if (asked.value == &next.plan.fromHz) {
        fits = probe::CheckFromHz(value, why, sizeof why);
      } else if (asked.value == &next.plan.toHz) {
        fits = probe::CheckToHz(next.plan.fromHz, value, why, sizeof why);
      } else {
        fits = probe::CheckDuration(value, why, sizeof why);
      }
      if (fits) {
        *asked.value = value;
        break;
      }
      Refuse(why);
    }
  }
  return true;
}

// Reads the line itself rather than through Ask, so that a name that is too long is refused with
// the limit in the message. `name` must have room for kFileNameMax + 1 characters.
bool JointProbe::AskFileName(char* name, const char* fallback) {
  char prompt[kLineBufferSize + kFileNameMax];
  std::snprintf(prompt, sizeof prompt, probe::kFileNamePrompt, fallback);
  for (;;) {
    // Sized so that ReadLine reports kTooLong exactly when the name exceeds kFileNameMax
    // characters.
    char answer[kFileNameMax + 1];
    (void)ConsolePrint("%s", prompt);
    const Line line = ReadLine(answer, sizeof answer);
    if (line == Line::kEnded) return false;
    if (line == Line::kRead && answer[0] == '\0')
      std::snprintf(answer, sizeof answer, "%s", fallback);
    // The fallback has been copied in by now and passes the same check as a typed name.
    if (line == Line::kRead && IsMediumName(answer)) {
      std::snprintf(name, kFileNameMax + 1, "%s", answer);
      return true;
    }
    char why[kWhySize];
    if (line == Line::kTooLong) {
      std::snprintf(why, sizeof why, "a file name has at most %d characters", kFileNameMax);
    } else {
      std::snprintf(why, sizeof why,
                    "\"%.40s\" is no file name of the medium: letters, digits and "
                    "$&#{}~%%'()-@^`!_. only, no folder",
                    answer);
    }
    Refuse(why);
  }
}

// The whole dialogue of one test; the answers take effect only once all are
// given. False once the console input has ended.
bool JointProbe::RunDialogue() {
  // All questions work on this copy. When the input ends halfway, `answers_` still holds the last
  // complete set.
  Answers next = answers_;
  // Only the plan is reset for the first dialogue; joint and gains come from `answers_` as they
  // stand. Later dialogues offer the previous answers instead.
  if (!asked_) {
    next.plan = probe::TestPlan{};
    next.plan.amplitudeDeg = probe::kDefaultAmplitudeDeg;
    next.plan.fromHz = probe::kDefaultFromHz;
    next.plan.toHz = probe::kDefaultToHz;
    next.plan.durationS = probe::kDefaultDurationS;
  }
  // The chain stops at the first question that meets the end of the input. Its order is part of
  // the logic: joint before gains, joint and kind before amplitude.
  if (!AskJoint(next) || !AskGain(probe::kPGainPrompt, next.pgain, &next.pgain) ||
      !AskGain(probe::kIGainPrompt, next.igain, &next.igain) ||
      !AskGain(probe::kDGainPrompt, next.dgain, &next.dgain) || !AskTestKind(next) ||
      !AskAmplitude(next)) {
    return false;
  }
  // Only the chosen kind's own questions follow, and a relay has none. Values of the other kinds
  // stay in the plan and are offered again when that kind is next chosen.
  if (next.plan.kind == probe::TestKind::kSine && !AskFrequencies(next)) return false;
  if (next.plan.kind == probe::TestKind::kChirp && !AskChirp(next)) return false;
  const char* nameFallback = asked_ ? answers_.fileName : probe::kDefaultFileName;
  char name[kFileNameMax + 1];
  if (!AskFileName(name, nameFallback)) return false;
  std::snprintf(next.fileName, sizeof next.fileName, "%s", name);
  // The single place where the answers take effect. `asked_` is set along with them, so a first
  // dialogue that was cut short leaves the defaults in force.
  answers_ = next;
  asked_ = true;
  return true;
}
