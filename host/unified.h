// The application window: Google Chrome in application mode on the hosted web app,
// over the user's existing Chrome profile (where the center's data lives), with the
// bridge key in the address fragment, which the browser never sends to a server. It
// never falls back to another browser or a new profile, either of which would open an
// empty data store; every refusal says that nothing was changed. Nothing here writes a
// file: every call reads `Local State` and the key file afresh.
// Thread-safety: the functions share no state; `openApp` leaves one thread behind that
// waits for the started Chrome process.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "status.h"

inline constexpr const char* kNoChrome =
    "기존 자료를 사용하려면 Google Chrome이 필요합니다. Edge의 별도 저장 공간으로 전환하지 않았습니다.";
inline constexpr const char* kChromeNeverRun =
    "기존 자료가 있는 Chrome을 먼저 한 번 실행한 뒤 다시 열어 주세요. Chrome 저장 공간은 변경하지 "
    "않았습니다.";
inline constexpr const char* kLocalStateUnreadable =
    "Chrome 프로필 정보를 읽지 못했습니다. 기존 자료는 변경하지 않았습니다.";
inline constexpr const char* kProfileNameInvalid =
    "Chrome 프로필 이름을 확인하세요. 기존 자료는 변경하지 않았습니다.";
inline constexpr const char* kProfileMissing =
    "기존 Chrome 프로필을 찾지 못했습니다. 새로운 저장 공간을 만들지 않았습니다.";
inline constexpr const char* kKeyUnreadable = "로컬 연결을 준비하지 못했습니다";
inline constexpr const char* kKeyInvalid = "로컬 연결정보를 확인하세요";
inline constexpr const char* kWindowStartFailed = "금잔화 앱 창을 열지 못했습니다: ";

// Chrome's `Local State` is larger than any record of ours; beyond this it is not Chrome's.
inline constexpr std::size_t kMaxLocalStateBytes = 64u << 20;

// What starting the window means: the program and its arguments (without the program).
struct ChromeLaunch {
  std::string program;
  std::vector<std::string> args;
};

// The profile folder name to open inside `userDataDir`: `profile.last_used` of its
// `Local State`, overridden by the last "--profile=" of `hostArgs` (the host's own
// arguments after the program name); empty means "Default". Only "Default" and
// "Profile N" are accepted, and only when that folder exists.
Status existingChromeProfile(const std::string& userDataDir, const std::vector<std::string>& hostArgs,
                             std::string* name);

// The first Chrome program that exists, the profile, and the bridge key of `dataDir`,
// as the four arguments: --app=(hosted origin)/#marigold-local=(key),
// --profile-directory=(profile), --no-first-run, --no-default-browser-check.
Status unifiedBrowserLaunch(const std::string& dataDir, const std::vector<std::string>& hostArgs,
                            ChromeLaunch* out);

// Starts the window without waiting for it. With CARE_DESKTOP_TEST exactly "1" nothing
// is looked for or opened (automated runs).
Status openApp(const std::string& dataDir, const std::vector<std::string>& hostArgs);
