#pragma once
// Walks a subcommand's arguments: "--name VALUE" and "--name=VALUE" alike.

#include <initializer_list>
#include <set>
#include <string>
#include <utility>

namespace tools {

class ArgumentReader {
 public:
  ArgumentReader(int argc, char** argv) : argc_(argc), argv_(argv) {}

  // Moves to the next argument; false at the end.
  bool Next();
  const std::string& Word() const { return word_; }
  // Whether the current argument is option `name`, with or without "=VALUE".
  bool Is(const std::string& name) const;
  // Of options that each fill one text field, the field the current argument
  // names; nullptr when it names none of them.
  std::string* FieldFor(std::initializer_list<std::pair<const char*, std::string*>> options) const;
  // The option's value; false with a message when it has none, or when the
  // option was given before (a second --p would silently replace the first).
  [[nodiscard]] bool Value(std::string* value, std::string* error);
  // The value of an option that may be given again and again, each time one
  // more (--sbatch-arg --qos=low --sbatch-arg --mem=2G).
  [[nodiscard]] bool RepeatedValue(std::string* value, std::string* error);
  // Notes the current option as given; false with a message when it was
  // given before. Value does this; call it for an option read by Delegate.
  [[nodiscard]] bool TakeOnce(std::string* error);
  // Hands the current argument to a reader written for argc/argv (one shared
  // with `kineta run`), which may move the index past the option's value.
  template <typename Reader>
  auto Delegate(Reader&& read) {
    return read(argc_, argv_, index_);
  }

 private:
  int argc_;
  char** argv_;
  int index_ = 0;
  std::string word_;
  std::set<std::string> given_;  // the value options seen so far, by name
};

// A whole number from `min` to `max`, nothing else on the line.
[[nodiscard]] bool ParseBoundedInt(const std::string& text, long min, long max, long* value);
// A finite decimal number of at least 0.
[[nodiscard]] bool ParseLimit(const std::string& text, double* value);

}  // namespace tools
