/*
 * Builds the stdout expected of a session by appending prompts to one string in the order of the
 * calls. Each method returns the same object, so a chain reads like the dialogue, and AskTest is
 * itself such a chain. The order is not checked here.
 */
#include "tests/e2e/transcript.h"

namespace e2e {
namespace {

constexpr const char* kMenuLines[] = {
    "[ 0]  RFLEG_J1\n", "[ 1]  RFLEG_J2\n", "[ 2]  RFLEG_J3\n", "[ 3]  LFLEG_J1\n",
    "[ 4]  LFLEG_J2\n", "[ 5]  LFLEG_J3\n", "[ 6]  RRLEG_J1\n", "[ 7]  RRLEG_J2\n",
    "[ 8]  RRLEG_J3\n", "[ 9]  LRLEG_J1\n", "[10]  LRLEG_J2\n", "[11]  LRLEG_J3\n",
};

}  // namespace

std::string JointMenu() {
  std::string menu;
  for (const char* line : kMenuLines) menu += line;
  return menu;
}

Transcript& Transcript::Continue(int times) {
  for (int i = 0; i < times; ++i) text_ += kContinuePrompt;
  return *this;
}

Transcript& Transcript::AskJoint(int times) {
  // The menu is repeated with each prompt: AskJoint(2) adds twelve lines and the prompt, twice
  // over.
  for (int i = 0; i < times; ++i) text_ += JointMenu() + std::string(kJointPrompt);
  return *this;
}

Transcript& Transcript::AskGains() {
  for (std::string_view prompt : kGainPrompts) text_ += prompt;
  return *this;
}

Transcript& Transcript::AskTarget() {
  text_ += kTargetPrompt;
  return *this;
}

Transcript& Transcript::AskTest() {
  return AskJoint().AskGains().AskTarget();
}

Transcript& Transcript::AskFileName(int times) {
  for (int i = 0; i < times; ++i) text_ += kFileNamePrompt;
  return *this;
}

Transcript& Transcript::Text(std::string_view text) {
  text_ += text;
  return *this;
}

}  // namespace e2e
