// Google Chrome's places on Windows: the system-wide installations of both program
// folders, then the per-user one; its profiles below the local application data.
#include "platform.h"

namespace platform {
namespace {

std::string chromeFolder(const std::string& base) {
  return joinPath(joinPath(base, "Google"), "Chrome");
}

}  // namespace

ChromePlaces chromePlaces() {
  ChromePlaces places;
  std::string localAppData = getEnv("LOCALAPPDATA");
  if (localAppData.empty()) localAppData = userConfigDir();
  // An unset variable names no installation; joining it would give a path relative to
  // the current folder.
  for (const std::string& base : {getEnv("ProgramFiles"), getEnv("ProgramFiles(x86)"), localAppData}) {
    if (base.empty()) continue;
    places.programs.push_back(joinPath(joinPath(chromeFolder(base), "Application"), "chrome.exe"));
  }
  if (!localAppData.empty()) places.userData = joinPath(chromeFolder(localAppData), "User Data");
  return places;
}

}  // namespace platform
