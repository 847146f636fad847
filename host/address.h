// The host's one loopback address as every Host and Origin comparison spells it, and the
// origin at which the web app is published.
#pragma once

inline constexpr const char* kLocalHost = "127.0.0.1:43176";
inline constexpr const char* kLocalOrigin = "http://127.0.0.1:43176";

// The only origin the bridge admits and the address the application window opens (and the
// AI settings page links back to). A build setting (CARE_HOSTED_APP_ORIGIN).
inline constexpr const char* kHostedAppOrigin = CARE_HOSTED_APP_ORIGIN;
