#pragma once
// Every object of the robot by ID: the system objects in this process, in the
// order they were added, and the modules, in start order, with the names
// FindObjectByName answers. IDs count up from just past the kernel's own and
// are never reused. The table owns the objects and hands out references; it
// routes nothing and changes no module's state.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/kernel/module.h"
#include "host/kernel/system_object.h"

namespace platform {

class ObjectTable {
 public:
  // The kernel's own object ID: the only sender of lifecycle messages.
  static constexpr OID kKernelOid = 0x100;

  OID AddSystemObject(std::unique_ptr<SystemObject> object);
  // Start() for each, in the order they were added.
  void StartSystemObjects(KernelPort& port);
  std::vector<SystemObject*> SystemObjects() const;

  OID NewModuleOid() { return nextOid_++; }
  Module& AddModule(std::unique_ptr<Module> module);
  // Modules in start order, gone ones included.
  const std::vector<std::unique_ptr<Module>>& Modules() const { return modules_; }

  OID FindObject(const std::string& name) const;
  Module* FindModule(OID oid) const;
  SystemObject* FindSystem(OID oid) const;

  // Tells every system object that module `oid` is gone, once per module.
  void AnnounceGone(OID oid);

 private:
  struct SystemEntry {
    std::unique_ptr<SystemObject> object;
    OID oid;
  };

  std::vector<SystemEntry> systemObjects_;
  std::map<std::string, OID> names_;
  std::vector<std::unique_ptr<Module>> modules_;
  std::set<OID> announcedGone_;
  OID nextOid_ = kKernelOid + 1;
};

}  // namespace platform
