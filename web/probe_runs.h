#pragma once
// The probe files of a storage folder as the web page's Bode plots show them:
// every probe file of the data folder (its first line the probe's header),
// read through the catalogue's confined reads and analysed as `kineta
// analyze` analyses it, with the joint and gains its journal line gives.

#include <nlohmann/json.hpp>
#include <string>

#include "web/runs_catalog.h"

namespace web {

// [{<analyze --format json's object for the file>, "name"}...], by name;
// files that are no probe's, or hold no test, are left out.
nlohmann::ordered_json ProbeRunsJson(const RunsCatalog& catalog, const std::string& storageDir);

}  // namespace web
