/*
 * Expands a command-line list into whole numbers. The text is split at commas, and ListBuilder
 * takes each item as a single value, an arithmetic range or a geometric one. Values from all three
 * pass through Add, which drops repeats and caps the list. The first error ends the parse, leaving
 * one line in the error string and the list empty.
 */
#include "tuning/value_list.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "analysis/printable_text.h"

namespace tools {
namespace {

// A whole decimal number, optionally signed, and nothing else.
bool ParseWhole(const std::string& text, long* value) {
  // The character check comes first because strtol would skip leading blanks. It still lets "1-2"
  // through, which the end check then rejects.
  if (text.empty() || text.find_first_not_of("+-0123456789") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  *value = std::strtol(text.c_str(), &end, 10);
  // errno catches numbers too large for a long, which strtol would otherwise clamp silently.
  return errno == 0 && end != text.c_str() && *end == '\0';
}

bool ParseFactor(const std::string& text, double* factor) {
  // Keeps out signs, exponents, hex, "inf" and "nan", which strtod accepts. "1.2.3" passes here
  // but leaves strtod short of the end.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  *factor = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(*factor);
}

// Empty parts are kept, so "1,,2" gives three parts and Item can report the empty one.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

class ListBuilder {
 public:
  ListBuilder(ValueRange range, std::vector<long>* values, std::string* error)
      : range_(range), values_(values), error_(error) {}

  bool Item(const std::string& item) {
    if (item.empty()) return Fail("an empty item");
    const std::vector<std::string> parts = Split(item, ':');
    if (parts.size() == 1) return Single(item);
    if (parts.size() > 3) return Fail("'" + item + "' is not START:END:STEP");
    long first = 0;
    long last = 0;
    if (!Bound(parts[0], item, &first) || !Bound(parts[1], item, &last)) return false;
    if (last < first) return Fail("'" + item + "' ends below its start");
    // "1:4:" has three parts and an empty step, which ParseWhole refuses; only a missing third
    // part means 1.
    const std::string step = parts.size() == 3 ? parts[2] : "1";
    if (!step.empty() && step[0] == 'x') return Geometric(item, first, last, step.substr(1));
    return Arithmetic(item, first, last, step[0] == '+' ? step.substr(1) : step);
  }

 private:
  bool Fail(const std::string& why) {
    *error_ = PrintableText(why);
    return false;
  }

  bool InRange(long value) const { return value >= range_.min && value <= range_.max; }

  std::string RangeText() const {
    return std::to_string(range_.min) + " to " + std::to_string(range_.max) +
           (range_.what.empty() ? "" : " " + range_.what);
  }

  bool Add(long value) {
    // A repeat succeeds without counting towards the cap.
    if (std::find(values_->begin(), values_->end(), value) != values_->end()) return true;
    if (values_->size() >= kMaxListValues) {
      return Fail("more than " + std::to_string(kMaxListValues) + " values");
    }
    values_->push_back(value);
    return true;
  }

  bool Single(const std::string& item) {
    long value = 0;
    if (!ParseWhole(item, &value)) return Fail("'" + item + "' is not a whole number");
    if (!InRange(value)) return Fail(item + " is outside " + RangeText());
    return Add(value);
  }

  bool Bound(const std::string& text, const std::string& item, long* value) {
    if (!ParseWhole(text, value)) return Fail("'" + item + "' is not START:END:STEP");
    if (!InRange(*value)) return Fail(text + " in '" + item + "' is outside " + RangeText());
    return true;
  }

  bool Arithmetic(const std::string& item, long first, long last, const std::string& stepText) {
    long step = 0;
    if (!ParseWhole(stepText, &step) || step <= 0) {
      return Fail("the step of '" + item + "' must be a whole number above 0 (+N) or xF");
    }
    for (long value = first; value <= last; value += step) {
      if (!Add(value)) return false;
      // Compares the distance left instead of computing the next value: for 0:25:10, after 20 only
      // 5 is left, less than 10, so the loop ends.
      if (last - value < step) break;  // the next value would pass the end (or overflow)
    }
    return true;
  }

  bool Geometric(const std::string& item, long first, long last, const std::string& factorText) {
    double factor = 0;
    if (!ParseFactor(factorText, &factor) || factor <= 1.0) {
      return Fail("the factor of '" + item + "' must be a number above 1");
    }
    // Multiplying 0 would never move towards the end.
    if (first <= 0) return Fail("'" + item + "' multiplies, so it must start above 0");
    long previous = -1;
    size_t steps = 0;
    // Multiplies the unrounded value, so rounding does not build up: 1:10:x1.5 passes 1, 1.5,
    // 2.25, 3.375, 5.06 and 7.59, giving 1, 2, 3, 5, 8. The 1e-9 keeps an end value that
    // floating-point error puts slightly too high.
    for (double value = static_cast<double>(first); value <= static_cast<double>(last) + 1e-9;
         value *= factor) {
      // Values that round to the same number never reach Add's cap, so the steps themselves are
      // bounded too.
      if (++steps > kMaxListValues * 100)
        return Fail("the factor of '" + item + "' is too close to 1");
      const long whole = std::lround(value);
      if (whole != previous && whole <= last && !Add(whole)) return false;
      previous = whole;
    }
    return true;
  }

  ValueRange range_;
  std::vector<long>* values_;
  std::string* error_;
};

}  // namespace

bool ParseValueList(const std::string& text, ValueRange range, std::vector<long>* values,
                    std::string* error) {
  values->clear();
  if (text.empty()) {
    *error = "an empty list";
    return false;
  }
  ListBuilder builder(range, values, error);
  for (const std::string& item : Split(text, ',')) {
    if (!builder.Item(item)) {
      // Drops what earlier items added, so a caller never sees half a list.
      values->clear();
      return false;
    }
  }
  return true;
}

}  // namespace tools
