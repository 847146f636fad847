// The host's one loopback address as every Host and Origin comparison spells it.
#pragma once

inline constexpr const char* kLocalHost = "127.0.0.1:43176";
inline constexpr const char* kLocalOrigin = "http://127.0.0.1:43176";
