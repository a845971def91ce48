#pragma once
// A path on the robot's removable medium, "/RM/A/B", taken apart into the
// components under the medium's root. Only names the file service client may
// send are accepted (letters, digits and "$&#{}~%'()-@^`!_/."), so a path can
// never carry a blank or a control character into a host path or a log line;
// "." and empty components are dropped, and ".." or a path off the medium is
// refused outright rather than resolved.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class MediumPath {
 public:
  // kFileOK, or the file service error for the name (see file_service_errors.h).
  [[nodiscard]] static int32_t Parse(const std::string& name, MediumPath* out);

  const std::vector<std::string>& Components() const { return components_; }
  bool IsRoot() const { return components_.empty(); }
  // "/RM/A/B", in its plain form.
  std::string RobotPath() const;
  // "A/B", relative to the medium's root.
  std::string RelativePath() const;

 private:
  std::vector<std::string> components_;
};

}  // namespace platform
