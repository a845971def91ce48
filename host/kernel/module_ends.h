#pragma once
// How any part of the kernel ends a module that broke the rules or whose link
// failed. The kernel itself implements it, since an end touches every part;
// the parts only ask for it and must not touch the module afterwards, beyond
// reading that it is gone.

#include <string>

namespace platform {

class Module;

class ModuleEnds {
 public:
  // Ends `module`; a non-empty `why` is reported on stderr ("...: ended").
  virtual void Drop(Module& module, const std::string& why) = 0;

 protected:
  ~ModuleEnds() = default;
};

}  // namespace platform
