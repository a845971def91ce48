#include "web/run_request.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "analysis/printable_text.h"
#include "tuning/case_values.h"

namespace web {
namespace {

using nlohmann::json;

const char* const kShiftFields[] = {"p_shift", "i_shift", "d_shift"};

// The number as the command line would have it typed: a whole number as
// digits, anything else as JSON writes it, so that the list parser refuses it
// with its own words.
bool NumberText(const json& value, std::string* text) {
  if (value.is_number_integer()) {
    *text = value.dump();
    return true;
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    const bool whole =
        std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 1e15;
    *text = whole ? std::to_string(static_cast<long long>(number)) : value.dump();
    return true;
  }
  return false;
}

// A list as the command line takes it: an array of numbers, or the text of one.
bool ListText(const json& value, std::string* text) {
  if (value.is_string()) {
    *text = value.get<std::string>();
    return true;
  }
  if (!value.is_array() || value.empty()) return false;
  text->clear();
  for (const json& item : value) {
    std::string one;
    if (!NumberText(item, &one)) return false;
    if (!text->empty()) *text += ',';
    *text += one;
  }
  return true;
}

class BodyReader {
 public:
  BodyReader(std::string_view body, std::set<std::string> fields, FieldErrors* errors)
      : errors_(errors) {
    if (body.size() > kLargestRunRequest) {
      Fail("body",
           "a request of the page takes at most " + std::to_string(kLargestRunRequest) + " bytes");
      broken_ = true;
      return;
    }
    object_ = json::parse(body, nullptr, false);
    if (!object_.is_object()) {
      Fail("body", "not a JSON object");
      object_ = json::object();
      broken_ = true;
      return;
    }
    for (const auto& [key, unused] : object_.items()) {
      if (fields.count(key) != 0) continue;
      // Each message is keyed by a field's name; one without a name is the body's.
      if (key.empty()) {
        Fail("body", "a field without a name is not a field of this request");
      } else {
        Fail(tools::PrintableText(key), "not a field of this request");
      }
    }
  }

  // The body is no JSON object (or too large): there are no fields to look at.
  bool Broken() const { return broken_; }
  bool Has(const std::string& field) const { return object_.contains(field); }
  const json& At(const std::string& field) const { return object_.at(field); }
  bool Ok() const { return errors_->empty(); }

  void Fail(const std::string& field, const std::string& why) {
    errors_->emplace(field, tools::PrintableText(why));
  }

  // The joint, or null after an error.
  const tools::LegJoint* Joint() {
    std::string name;
    if (Has("joint") && !At("joint").is_string()) {
      Fail("joint", "joint takes a joint's name (one of " + tools::LegJointNames() + ")");
      return nullptr;
    }
    if (Has("joint")) name = At("joint").get<std::string>();
    const tools::LegJoint* joint = nullptr;
    std::string error;
    if (!tools::ResolveJoint("joint", name, &joint, &error)) {
      Fail("joint", error);
      return nullptr;
    }
    return joint;
  }

  // One gain word; the joint's own when left out.
  bool Gain(const std::string& field, int fallback, long* value) {
    if (!Has(field)) {
      *value = fallback;
      return true;
    }
    std::vector<long> values;
    std::string text;
    std::string error;
    if (!NumberText(At(field), &text)) {
      Fail(field, field + " takes a whole number (a 16-bit gain word)");
      return false;
    }
    if (!tools::ParseGainList(field, text, &values, &error)) {
      Fail(field, error);
      return false;
    }
    *value = values.front();
    return true;
  }

  // A list of gain words; the joint's own alone when left out.
  bool GainList(const std::string& field, int fallback, std::vector<long>* values) {
    if (!Has(field)) {
      *values = {fallback};
      return true;
    }
    std::string text;
    std::string error;
    if (!ListText(At(field), &text)) {
      Fail(field, field + " takes a list of whole numbers ([4, 8, 16] or \"4:64:x2\")");
      return false;
    }
    if (!tools::ParseGainList(field, text, values, &error)) {
      Fail(field, error);
      return false;
    }
    return true;
  }

  bool Target(const tools::LegJoint& joint, long* value) {
    const std::string field = "target_deg";
    if (!Has(field)) {
      Fail(field, "target_deg is missing (whole degrees, within " + std::to_string(joint.minDeg) +
                      " to " + std::to_string(joint.maxDeg) + ")");
      return false;
    }
    std::vector<long> values;
    std::string text;
    std::string error;
    if (!NumberText(At(field), &text)) {
      Fail(field, field + " takes whole degrees");
      return false;
    }
    if (!tools::ParseTargetList(field, text, joint, &values, &error)) {
      Fail(field, error);
      return false;
    }
    *value = values.front();
    return true;
  }

  // The dialogue applies the joint's own shifts with the typed gains; a
  // request may repeat them, not change them.
  void Shifts(const tools::LegJoint& joint) {
    for (size_t n = 0; n < std::size(kShiftFields); ++n) {
      const std::string field = kShiftFields[n];
      if (!Has(field)) continue;
      const int shift = joint.defaultGains[3 + n];
      const json& value = At(field);
      if (!value.is_number_integer() || value.get<long long>() != shift) {
        Fail(field, "the tuning dialogue sets only P, I and D; " + field + " stays at " +
                        std::to_string(shift));
      }
    }
  }

 private:
  FieldErrors* errors_;
  json object_ = json::object();
  bool broken_ = false;
};

std::set<std::string> FieldsOfATest() {
  std::set<std::string> fields = {"joint", "p", "i", "d", "target_deg"};
  for (const char* shift : kShiftFields) fields.insert(shift);
  return fields;
}

}  // namespace

bool ParseStepTest(std::string_view body, StepTest* step, FieldErrors* errors) {
  errors->clear();
  BodyReader reader(body, FieldsOfATest(), errors);
  if (reader.Broken()) return false;
  const tools::LegJoint* joint = reader.Joint();
  if (joint == nullptr) return false;
  const auto& own = joint->defaultGains;
  long p = 0;
  long i = 0;
  long d = 0;
  long target = 0;
  // Every field is looked at, so each bad one gets its message at once.
  reader.Gain("p", own[0], &p);
  reader.Gain("i", own[1], &i);
  reader.Gain("d", own[2], &d);
  reader.Target(*joint, &target);
  reader.Shifts(*joint);
  if (!reader.Ok()) return false;
  step->joint = joint;
  step->test = {{static_cast<int>(p), static_cast<int>(i), static_cast<int>(d)},
                static_cast<int>(target)};
  return true;
}

bool ParseGridTest(std::string_view body, GridTest* grid, FieldErrors* errors) {
  errors->clear();
  BodyReader reader(body, FieldsOfATest(), errors);
  if (reader.Broken()) return false;
  const tools::LegJoint* joint = reader.Joint();
  if (joint == nullptr) return false;
  const auto& own = joint->defaultGains;
  GridTest parsed;
  parsed.joint = joint;
  reader.GainList("p", own[0], &parsed.p);
  reader.GainList("d", own[2], &parsed.d);
  reader.Gain("i", own[1], &parsed.i);
  reader.Target(*joint, &parsed.targetDeg);
  reader.Shifts(*joint);
  if (reader.Ok() && parsed.Cells() > kMostGridCells) {
    reader.Fail("grid", "the grid has " + std::to_string(parsed.p.size()) + " x " +
                            std::to_string(parsed.d.size()) + " = " +
                            std::to_string(parsed.Cells()) + " cells; at most " +
                            std::to_string(kMostGridCells));
  }
  if (!reader.Ok()) return false;
  *grid = std::move(parsed);
  return true;
}

}  // namespace web
