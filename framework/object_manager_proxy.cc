/*
 * Finds the object manager by name and pairs its ID with a fixed selector; a failed lookup clears
 * an entry found earlier.
 */
#include "framework/object_manager_proxy.h"

#include "framework/status.h"

OObjectManagerProxy::OObjectManagerProxy() : entry{kNoObject, kNoSelector} {}

OStatus OObjectManagerProxy::Lookup() {
  const OID found = FindSystemObject(kName);
  if (found == kNoObject) {
    entry = kNoServiceEntry;
    return framework::kManagerNotFound;
  }
  entry = {found, kEntrySelector};
  return framework::kOK;
}
