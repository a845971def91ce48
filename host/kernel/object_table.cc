/*
 * Keeps the robot's objects and finds them again by ID or name; a miss gives nullptr or kNoObject.
 * A system object gets its ID and name entry as it is added, while a module arrives with its ID
 * already set and is not entered in names_.
 */
#include "host/kernel/object_table.h"

namespace platform {

OID ObjectTable::AddSystemObject(std::unique_ptr<SystemObject> object) {
  const OID oid = nextOid_++;
  // A second object with the same name takes over the name; the first is still found by its ID.
  names_[object->Name()] = oid;
  systemObjects_.push_back(SystemEntry{std::move(object), oid});
  return oid;
}

void ObjectTable::StartSystemObjects(KernelPort& port) {
  for (auto& entry : systemObjects_) entry.object->Start(port, entry.oid);
}

std::vector<SystemObject*> ObjectTable::SystemObjects() const {
  std::vector<SystemObject*> objects;
  for (const auto& entry : systemObjects_) objects.push_back(entry.object.get());
  return objects;
}

Module& ObjectTable::AddModule(std::unique_ptr<Module> module) {
  modules_.push_back(std::move(module));
  return *modules_.back();
}

OID ObjectTable::FindObject(const std::string& name) const {
  const auto found = names_.find(name);
  return found == names_.end() ? kNoObject : found->second;
}

Module* ObjectTable::FindModule(OID oid) const {
  for (const auto& module : modules_) {
    if (module->Oid() == oid) return module.get();
  }
  return nullptr;
}

SystemObject* ObjectTable::FindSystem(OID oid) const {
  for (const auto& entry : systemObjects_) {
    if (entry.oid == oid) return entry.object.get();
  }
  return nullptr;
}

void ObjectTable::AnnounceGone(OID oid) {
  // insert().second is false for an ID already announced, so a repeated call tells no one.
  if (FindModule(oid) == nullptr || !announcedGone_.insert(oid).second) return;
  for (auto& entry : systemObjects_) entry.object->OnObjectGone(oid);
}

}  // namespace platform
