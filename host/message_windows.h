// The error message box of fatal start-up errors (caption "모란결", OK with the error
// icon). On POSIX the text goes to standard error instead.
#pragma once

#include <string>

inline constexpr const char* kErrorCaption = "모란결";

void showError(const std::string& text);
