/*
 * Maps a fixed table of request paths to files and content types, and keeps the files' bytes in
 * memory. Load fills the map from a folder, and Find then answers from the map alone, so a request
 * path is a lookup key and never part of a file path. Load and the two listing functions walk the
 * same table, so a new asset needs only a new row.
 */
#include "web/page_assets.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace web {
namespace {

// The two names may differ: /chart.js is read from chart.min.js.
struct AssetFile {
  const char* path;  // as requested
  const char* file;  // in the folder
  const char* contentType;
};

constexpr const char* kScript = "text/javascript; charset=utf-8";

// The page's own files, then the libraries the build copies beside them.
constexpr AssetFile kAssets[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/style.css", "style.css", "text/css; charset=utf-8"},
    {"/format.js", "format.js", kScript},
    {"/run_chart.js", "run_chart.js", kScript},
    {"/runs_table.js", "runs_table.js", kScript},
    {"/step_form.js", "step_form.js", kScript},
    {"/heat_map.js", "heat_map.js", kScript},
    {"/live_scope.js", "live_scope.js", kScript},
    {"/app.js", "app.js", kScript},
    {"/body.js", "body.js", kScript},
    {"/bode.js", "bode.js", kScript},
    {"/chart.js", "chart.min.js", kScript},
    {"/hammer.js", "hammer.min.js", kScript},
    {"/chart-zoom.js", "chartjs-plugin-zoom.min.js", kScript},
    {"/chart-annotation.js", "chartjs-plugin-annotation.min.js", kScript},
    {"/chart-matrix.js", "chartjs-chart-matrix.min.js", kScript},
    {"/chart-labels.js", "chartjs-plugin-datalabels.min.js", kScript},
    // Browsers ask for /favicon.ico of their own accord; an SVG answers it.
    {"/favicon.ico", "favicon.svg", "image/svg+xml"},
};

}  // namespace

bool PageAssets::Load(const std::string& folder, std::string* missing) {
  for (const AssetFile& asset : kAssets) {
    const std::string path = folder + "/" + asset.file;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      *missing = path;
      // Assets read before the missing one stay in the map, so after false the set is incomplete.
      return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    assets_[asset.path] = PageAsset{asset.contentType, bytes.str()};
  }
  return true;
}

const PageAsset* PageAssets::Find(const std::string& path) const {
  const auto found = assets_.find(path);
  // The pointer leads into assets_, so it must not outlive this object.
  return found == assets_.end() ? nullptr : &found->second;
}

std::vector<std::string> PageAssetPaths() {
  std::vector<std::string> paths;
  for (const AssetFile& asset : kAssets) paths.emplace_back(asset.path);
  return paths;
}

std::vector<std::string> PageAssetFiles() {
  std::vector<std::string> files;
  for (const AssetFile& asset : kAssets) files.emplace_back(asset.file);
  return files;
}

std::string PageFolderBeside(const std::string& executableDir) {
  const std::string inBuild = executableDir + "/web";
  std::error_code error;
  // The error_code form makes a failed check count as no directory instead of throwing. The
  // fallback path is returned unchecked; if nothing is there, Load reports it.
  if (std::filesystem::is_directory(inBuild, error)) return inBuild;
  return executableDir + "/../share/kineta/web";
}

}  // namespace web
