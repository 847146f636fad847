/*
 * Finds an installed Chrome, the profile folder to open and the bridge key, then starts Chrome
 * with them as arguments. `openApp` relies on `unifiedBrowserLaunch`, which looks for the program,
 * asks `existingChromeProfile` for the folder and reads the key last; the first refusal ends the
 * chain and is what the caller receives. Text from `Local State`, the host arguments or the key
 * file is checked before it becomes part of a path or an argument. Results reach the caller's out
 * parameters after the last check, so a refusal leaves them as they were.
 */
#include "unified.h"

#include <string_view>
#include <thread>
#include <utility>

#include "bridge.h"
#include "ids.h"
#include "json.h"
#include "platform/platform.h"

namespace {

constexpr const char* kLocalStateFile = "Local State";
constexpr const char* kDefaultProfile = "Default";
constexpr std::string_view kProfileArg = "--profile=";
constexpr std::string_view kNumberedProfile = "Profile ";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "Default" or "Profile " and digits: the folders Chrome makes for people. Guest and
// system profiles hold no center data, and any other text could name a path.
bool profileNameValid(std::string_view name) {
  if (name == kDefaultProfile) return true;
  // `substr` from 0 is clamped to the length, so a name shorter than the prefix compares unequal
  // instead of throwing.
  if (name.substr(0, kNumberedProfile.size()) != kNumberedProfile) return false;
  const std::string_view number = name.substr(kNumberedProfile.size());
  if (number.empty()) return false;
  for (char c : number) {
    if (!isDigit(c)) return false;
  }
  return true;
}

bool keyValid(std::string_view key) {
  // The key goes into the address unescaped, which is fine for lowercase hex digits of this exact
  // length; uppercase is refused, not converted.
  if (key.size() != kBridgeKeyLength) return false;
  for (char c : key) {
    if (!isDigit(c) && !(c >= 'a' && c <= 'f')) return false;
  }
  return true;
}

// `profile.last_used` of Local State; "" when either level is missing.
bool lastUsedProfile(const std::string& text, std::string* name) {
  CareJson state;
  if (!careParse(text, kMaxLocalStateBytes, &state) || !state.is_object()) return false;
  const auto profile = state.find("profile");
  // True with `name` untouched: a missing entry is no error, while a value of the wrong type is.
  if (profile == state.end()) return true;
  if (!profile->is_object()) return false;
  const auto lastUsed = profile->find("last_used");
  if (lastUsed == profile->end()) return true;
  if (!lastUsed->is_string()) return false;
  *name = lastUsed->get<std::string>();
  return true;
}

}  // namespace

Status existingChromeProfile(const std::string& userDataDir, const std::vector<std::string>& hostArgs,
                             std::string* name) {
  std::string text;
  if (userDataDir.empty() ||
      !platform::readFile(platform::joinPath(userDataDir, kLocalStateFile), &text)) {
    return Status::error(kChromeNeverRun);
  }
  std::string chosen;
  if (!lastUsedProfile(text, &chosen)) return Status::error(kLocalStateUnreadable);
  for (const std::string& arg : hostArgs) {
    // The "=" belongs to the prefix, so "--profile-directory=X" does not match.
    if (std::string_view(arg).substr(0, kProfileArg.size()) == kProfileArg) {
      // No break here: a later argument replaces an earlier one, and a bare "--profile=" empties
      // the choice, which then becomes "Default".
      chosen = arg.substr(kProfileArg.size());
    }
  }
  if (chosen.empty()) chosen = kDefaultProfile;
  // Must come before the join below: "../Default" would otherwise lead out of `userDataDir`.
  if (!profileNameValid(chosen)) return Status::error(kProfileNameInvalid);
  if (!platform::isDir(platform::joinPath(userDataDir, chosen))) return Status::error(kProfileMissing);
  *name = std::move(chosen);
  return Status::ok();
}

Status unifiedBrowserLaunch(const std::string& dataDir, const std::vector<std::string>& hostArgs,
                            ChromeLaunch* out) {
  const platform::ChromePlaces places = platform::chromePlaces();
  std::string program;
  for (const std::string& candidate : places.programs) {
    if (platform::isFile(candidate)) {
      program = candidate;
      break;
    }
  }
  if (program.empty()) return Status::error(kNoChrome);

  std::string profile;
  if (Status chosen = existingChromeProfile(places.userData, hostArgs, &profile); !chosen) {
    return chosen;
  }

  std::string text;
  if (!platform::readFile(platform::joinPath(dataDir, kBridgeKeyFile), &text)) {
    return Status::error(kKeyUnreadable);
  }
  // Trimming lets a key file that ends in a line break pass the exact length check.
  const std::string key = careTrimmed(text);
  if (!keyValid(key)) return Status::error(kKeyInvalid);

  out->program = std::move(program);
  out->args = {std::string("--app=") + kHostedAppOrigin + "/#marigold-local=" + key,
               "--profile-directory=" + profile, "--no-first-run", "--no-default-browser-check"};
  return Status::ok();
}

Status openApp(const std::string& dataDir, const std::vector<std::string>& hostArgs) {
  if (platform::getEnv("CARE_DESKTOP_TEST") == "1") return Status::ok();
  ChromeLaunch launch;
  if (Status found = unifiedBrowserLaunch(dataDir, hostArgs, &launch); !found) return found;
  platform::Process chrome;
  if (Status started = platform::startProcess(launch.program, launch.args, &chrome); !started) {
    return Status::error(kWindowStartFailed + started.message());
  }
  // Chrome usually hands the window to a browser that already runs and ends at once;
  // waiting reaps it, and its result tells nothing about the window.
  std::thread([chrome = std::move(chrome)]() mutable {
    // The thread owns the process object, because it outlives this call of `openApp`.
    int code = 0;
    (void)chrome.wait(&code);
  }).detach();
  return Status::ok();
}
