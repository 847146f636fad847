// The local web front (`newHandler`): everything on 127.0.0.1:43176 that is not the AI
// service or the browser bridge. It checks the Host header before anything else, sets
// the security headers, and routes by longest match to the built-in app files (with
// the desktop shell script injected into the start page), the health probe, the
// window-lifetime routes and the case exchange.
// Thread-safety: the handler is called concurrently and never waits: it shares only the
// read-only file tree, the atomic activity clock, the stop signal and the closing
// checks, whose one watcher thread waits for all of them.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "address.h"
#include "builtin.h"
#include "http.h"
#include "lifecycle.h"

inline constexpr const char* kInstanceMarker = "marigold-session03-desktop-v4";
inline constexpr const char* kCsp =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; connect-src 'self'; worker-src 'self'; frame-ancestors 'none'; "
    "base-uri 'none'; form-action 'self'";

struct WebFrontOptions {
  std::shared_ptr<const FileTree> files;
  std::shared_ptr<StopSignal> stop;
  std::shared_ptr<ActivityClock> clock;
  Handler caseExchange;  // everything below /api/care-mcp/
  // The exchange's own guard, run on the header by the early check (none: the handler
  // alone guards, after the body was read).
  std::function<bool(const HttpRequest& header, HttpAnswer& answer)> caseExchangeGuard;
  // The center's copies below /api/care-backups, with their header checks (none: the
  // path is not served).
  Handler careBackups;
  std::function<bool(const HttpRequest& header, HttpAnswer& answer)> careBackupsGuard;
  // The closing check: wait this long after /__closing, then stop when no activity
  // came for longer than `closingQuiet`.
  std::chrono::milliseconds closingWait{90'000};
  std::chrono::milliseconds closingQuiet{75'000};
  std::chrono::milliseconds quitDelay{150};
};

// With `check`, also the front's early check: the refusals its header decides (see
// EarlyCheck), the same the handler makes.
Handler newHandler(WebFrontOptions options, EarlyCheck* check = nullptr);

// The script served as /desktop-shell.js.
extern const char* const kDesktopShellScript;

// Sets the three security headers that every answer of the front carries.
void setSecurityHeaders(HttpAnswer& answer);
