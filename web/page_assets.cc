#include "web/page_assets.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace web {
namespace {

struct AssetFile {
  const char* path;  // as requested
  const char* file;  // in the folder
  const char* contentType;
};

constexpr AssetFile kAssets[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/app.js", "app.js", "text/javascript; charset=utf-8"},
    {"/style.css", "style.css", "text/css; charset=utf-8"},
    {"/chart.js", "chart.min.js", "text/javascript; charset=utf-8"},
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
  return found == assets_.end() ? nullptr : &found->second;
}

std::string PageFolderBeside(const std::string& executableDir) {
  const std::string inBuild = executableDir + "/web";
  std::error_code error;
  if (std::filesystem::is_directory(inBuild, error)) return inBuild;
  return executableDir + "/../share/kineta/web";
}

}  // namespace web
