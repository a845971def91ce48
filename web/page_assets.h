#pragma once
// The web page's files, shipped beside kineta (or in share/kineta/web of the
// prefix it is installed in) and read once at start: the page, its script and
// style, its icon and the charting library. Only these fixed names are served;
// a request never names a file.

#include <map>
#include <string>
#include <vector>

namespace web {

struct PageAsset {
  std::string contentType;
  std::string bytes;
};

class PageAssets {
 public:
  // Reads every asset from `folder`; false, with the missing file, if one is absent.
  [[nodiscard]] bool Load(const std::string& folder, std::string* missing);

  // By request path ("/", "/app.js", ...); null if it is not one of them.
  const PageAsset* Find(const std::string& path) const;

 private:
  std::map<std::string, PageAsset> assets_;
};

// Every path the page's files are served under.
std::vector<std::string> PageAssetPaths();

// Every file the page folder must hold (a test's stand-in page writes them).
std::vector<std::string> PageAssetFiles();

// Where the page is: "web" beside the kineta executable, as the build puts it,
// else share/kineta/web of the prefix kineta is installed in (bin/..).
std::string PageFolderBeside(const std::string& executableDir);

}  // namespace web
