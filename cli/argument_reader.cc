/*
 * Steps through argv one word at a time, matches the word against option names and takes values
 * from after the '=' or from the next argument. Next must come first, since matching and reading
 * values work on the word it stored.
 */
#include "cli/argument_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tools {

bool ArgumentReader::Next() {
  if (index_ + 1 >= argc_) return false;
  word_ = argv_[++index_];
  return true;
}

// For --p, both --p and --p=8 match, but --pwm does not: the character after the name must be '='.
bool ArgumentReader::Is(const std::string& name) const {
  return word_ == name || (word_.size() > name.size() && word_.compare(0, name.size(), name) == 0 &&
                           word_[name.size()] == '=');
}

std::string* ArgumentReader::FieldFor(
    std::initializer_list<std::pair<const char*, std::string*>> options) const {
  for (const auto& [name, field] : options) {
    if (Is(name)) return field;
  }
  return nullptr;
}

bool ArgumentReader::TakeOnce(std::string* error) {
  const std::string name =
      word_.substr(0, word_.rfind("--", 0) == 0 ? word_.find('=') : word_.npos);
  if (given_.insert(name).second) return true;
  *error = "option " + name + " is given twice; give each option once";
  return false;
}

bool ArgumentReader::Value(std::string* value, std::string* error) {
  return TakeOnce(error) && RepeatedValue(value, error);
}

// The next argument is taken even when it starts with --, as --sbatch-arg --qos=low needs; --p=
// gives an empty value.
bool ArgumentReader::RepeatedValue(std::string* value, std::string* error) {
  const size_t equals = word_.find('=');
  if (equals != std::string::npos && word_.rfind("--", 0) == 0) {
    *value = word_.substr(equals + 1);
    return true;
  }
  if (index_ + 1 >= argc_) {
    *error = "option " + word_ + " needs a value";
    return false;
  }
  *value = argv_[++index_];
  return true;
}

// The character check keeps out the leading spaces strtol would skip, and errno catches overflow.
// `value` is written even when the number is out of range.
bool ParseBoundedInt(const std::string& text, long min, long max, long* value) {
  if (text.empty() || text.find_first_not_of("+-0123456789") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  *value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && *value >= min && *value <= max;
}

bool ParseLimit(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(*value) && *value >= 0;
}

}  // namespace tools
