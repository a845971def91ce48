#include "cli/web_options.h"

#include <string_view>

namespace platform {

WebOptionResult TakeWebOption(int argc, char** argv, int& index, web::WebAddress* address) {
  const std::string_view word = argv[index];
  constexpr std::string_view kOption = "--web";
  if (word == kOption) {
    *address = web::WebAddress{};
    web::WebAddress given;
    if (index + 1 < argc && web::ParseWebAddress(argv[index + 1], &given)) {
      *address = given;
      ++index;
    }
    return WebOptionResult::kTaken;
  }
  if (word.size() > kOption.size() && word.substr(0, kOption.size() + 1) == "--web=") {
    return web::ParseWebAddress(std::string(word.substr(kOption.size() + 1)), address)
               ? WebOptionResult::kTaken
               : WebOptionResult::kBad;
  }
  return WebOptionResult::kNotMine;
}

}  // namespace platform
