// Google Chrome's places on Linux: its launcher on PATH, else in the folder its
// packages install to; its profiles in the per-user configuration folder.
#include "platform.h"

namespace platform {

ChromePlaces chromePlaces() {
  constexpr const char* kLauncherNames[] = {"google-chrome-stable", "google-chrome"};
  constexpr const char* kInstalledLauncher = "/opt/google/chrome/google-chrome";
  ChromePlaces places;
  const std::string path = getEnv("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t colon = path.find(':', start);
    if (colon == std::string::npos) colon = path.size();
    const std::string dir = path.substr(start, colon - start);
    start = colon + 1;
    // An empty or relative entry would name a program by the current folder, which is
    // not where anyone installs a browser and may be where a download landed.
    if (dir.empty() || dir[0] != '/') continue;
    for (const char* name : kLauncherNames) places.programs.push_back(joinPath(dir, name));
  }
  places.programs.push_back(kInstalledLauncher);
  const std::string config = userConfigDir();
  if (!config.empty()) places.userData = joinPath(config, "google-chrome");
  return places;
}

}  // namespace platform
