/*
 * Hands error texts to the platform layer, always under the shared caption.
 */
#include "message_windows.h"

#include "platform/platform.h"

void showError(const std::string& text) { platform::showErrorBox(kErrorCaption, text); }
