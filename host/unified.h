// The application window: a browser application window onto the hosted app, with the
// bridge key in the address fragment.
// (The window itself comes with the application-window work; until then only the
// automated-run switch is honoured and every other start reports that no window can
// be opened.)
#pragma once

#include <string>
#include <vector>

#include "status.h"

// `dataDir` holds the bridge key file; `args` are the host's own arguments after the
// program name.
Status openApp(const std::string& dataDir, const std::vector<std::string>& args);
