/*
 * Picks --web and --web-host out of a command line that the caller walks by index. Both go through
 * OptionValue, which finds the value and moves the index; they differ in that a bare --web falls
 * back to the default address while a bare --web-host is refused.
 */
#include "cli/web_options.h"

#include <string_view>

#include "web/host_check.h"

namespace platform {
namespace {

// The value of `option` in "--option=VALUE", or in the next word when that
// is no option; false when the argument is not `option` at all.
bool OptionValue(std::string_view option, int argc, char** argv, int& index, bool* given,
                 std::string* value) {
  const std::string_view word = argv[index];
  if (word == option) {
    *given = index + 1 < argc && argv[index + 1][0] != '-';
    // The index moves only when the next word is consumed, so an option that follows is left for
    // the caller.
    if (*given) *value = argv[++index];
    return true;
  }
  // The '=' must come right after the name, so "--web" takes "--web=8080" but not
  // "--web-host=lab". The length test comes first to keep the lookup inside the word.
  if (word.size() > option.size() && word.substr(0, option.size()) == option &&
      word[option.size()] == '=') {
    *given = true;
    *value = std::string(word.substr(option.size() + 1));
    return true;
  }
  return false;
}

std::string Refused(const char* rule, const std::string& value) {
  return std::string(rule) + "; not '" + value + "'";
}

}  // namespace

WebOptionResult TakeWebOption(int argc, char** argv, int& index, web::WebAddress* address,
                              std::string* error) {
  bool given = false;
  std::string value;
  if (!OptionValue("--web", argc, argv, index, &given, &value)) return WebOptionResult::kNotMine;
  // The address is reset, so a bare --web also replaces one given earlier.
  if (!given) {
    *address = web::WebAddress{};
    return WebOptionResult::kTaken;
  }
  if (web::ParseWebAddress(value, address)) return WebOptionResult::kTaken;
  *error = Refused(kWebOptionError, value);
  return WebOptionResult::kBad;
}

WebOptionResult TakeWebHostOption(int argc, char** argv, int& index,
                                  std::vector<std::string>* names, std::string* error) {
  bool given = false;
  std::string value;
  if (!OptionValue("--web-host", argc, argv, index, &given, &value)) {
    return WebOptionResult::kNotMine;
  }
  std::string name;
  if (!given || !web::ParseHostName(value, &name)) {
    *error = given ? Refused(kWebHostOptionError, value) : kWebHostOptionError;
    return WebOptionResult::kBad;
  }
  names->push_back(name);
  return WebOptionResult::kTaken;
}

}  // namespace platform
