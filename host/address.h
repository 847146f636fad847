// The host's one loopback address as every Host and Origin comparison spells it, and the
// origin at which the web app is published.
#pragma once

#include <string>

#include "http.h"

inline constexpr const char* kLocalHost = "127.0.0.1:43176";
inline constexpr const char* kLocalOrigin = "http://127.0.0.1:43176";

// The only origin the bridge admits and the address the application window opens (and the
// AI settings page links back to). A build setting (CARE_HOSTED_APP_ORIGIN).
inline constexpr const char* kHostedAppOrigin = CARE_HOSTED_APP_ORIGIN;

// Whether a request comes from the app's own pages on the local origin: they send their
// Origin; a plain navigation or a GET of an older page may send none, and then its Referer
// must show the local origin. An Origin of any other site fails whatever its Referer says.
inline bool careFromLocalApp(const HeaderMap& headers) {
  if (headers.has("Origin")) return headers.get("Origin") == kLocalOrigin;
  const std::string referer = headers.get("Referer");
  const std::string prefix = std::string(kLocalOrigin) + "/";
  return referer.compare(0, prefix.size(), prefix) == 0;
}
