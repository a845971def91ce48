#pragma once
// What the operator sees on stdout, built from the tool's own texts in the
// order the dialogue shows them. Answers are not part of it: a scripted
// console does not echo.

#include <string>
#include <string_view>

namespace e2e {

inline constexpr std::string_view kContinuePrompt = "LimbTrainer continue? (y/n) > ";
inline constexpr std::string_view kJointPrompt = "jointIndex > ";
inline constexpr std::string_view kGainPrompts[] = {"pgain > ", "igain > ", "dgain > "};
inline constexpr std::string_view kTargetPrompt = "desiredValue [deg] > ";
inline constexpr std::string_view kFileNamePrompt = "filename > ";

// The twelve menu lines, "[ 0]  RFLEG_J1\n" to "[11]  LRLEG_J3\n".
std::string JointMenu();

class Transcript {
 public:
  Transcript& Continue(int times = 1);
  // The menu with the joint prompt, as often as the joint is asked.
  Transcript& AskJoint(int times = 1);
  Transcript& AskGains();
  Transcript& AskTarget();
  // The whole test dialogue with the joint asked once.
  Transcript& AskTest();
  Transcript& AskFileName(int times = 1);
  // Any other text, as it stands.
  Transcript& Text(std::string_view text);

  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

}  // namespace e2e
