/*
 * Converts physics choices to text and back through one table, so both directions agree.
 */
#include "sim/physics.h"

#include <array>
#include <utility>

namespace robot {
namespace {

constexpr std::array<std::pair<Physics, std::string_view>, 3> kNames{{
    {Physics::kJoints, "joints"},
    {Physics::kBody, "body"},
    {Physics::kRig, "rig"},
}};

}  // namespace

std::string_view PhysicsName(Physics physics) {
  for (const auto& [each, name] : kNames) {
    if (each == physics) return name;
  }
  // Reached only by a value without a row in the table.
  return "joints";
}

std::optional<Physics> PhysicsNamed(std::string_view name) {
  for (const auto& [each, known] : kNames) {
    if (known == name) return each;
  }
  // The match is exact: "Body" finds nothing.
  return std::nullopt;
}

}  // namespace robot
