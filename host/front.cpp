/*
 * Answers the app's local HTTP requests: each goes through one set of header checks and then, by
 * its path, to the case exchange, the backups handler, the routes that keep the host alive or end
 * it, or the files built into the program. newHandler puts one shared front behind both the early
 * check and the handler, and both call the same refuses(). Built-in files are served with entity
 * tags and byte ranges, while the start page is assembled per request with a script tag added.
 * That script reports heartbeats, closings and the quit; a closing arms a watcher thread and a
 * quit a delayed one, and both end in the same stop signal.
 */
#include "front.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr const char* kHostNotAllowed = "Host not allowed";
constexpr const char* kMethodNotAllowed = "Method not allowed";
constexpr const char* kOriginNotAllowed = "Origin not allowed";
constexpr const char* kAppFilesMissing = "App files missing";
constexpr const char* kNotFound = "404 page not found";
// Past this many ranges the whole file is cheaper for both sides than the parts, and a
// request for thousands of one-byte parts would make an answer many times the file.
constexpr std::size_t kMaxRanges = 16;
// The address must stay the one that handle() and refuses() compare with; changed here alone, the
// page would lose the script that sends the heartbeats.
constexpr const char* kShellTag = "<script src=\"/desktop-shell.js\"></script>";

struct ContentType {
  const char* extension;
  const char* type;
};
// Extensions carry their dot. A script or style sheet whose extension is not listed goes out as
// application/octet-stream, and with the nosniff header browsers then refuse to use it, so new
// kinds of app files need a line here.
constexpr ContentType kContentTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".xml", "text/xml; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".hwpx", "application/hwp+zip"},
    {".hwp", "application/x-hwp"},
    {".zip", "application/zip"},
    {".pdf", "application/pdf"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".wasm", "application/wasm"},
};

// Looks at the last dot only, and only when it comes after the last slash: "lib/x.min.js" counts
// as ".js", while "v1.2/readme" has no extension and gets the general type.
const char* contentTypeFor(std::string_view path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string_view extension = path.substr(dot);
    for (const auto& entry : kContentTypes) {
      if (equalsIgnoreCase(extension, entry.extension)) return entry.type;
    }
  }
  return "application/octet-stream";
}

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit, which treePath takes as a
// broken escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The URL path, percent-decoded, with "." and ".." segments resolved and no leading
// slash: the key of a file in the tree. Nothing can name a place outside the tree.
std::optional<std::string> treePath(std::string_view urlPath) {
  std::string decoded;
  for (std::size_t i = 0; i < urlPath.size(); ++i) {
    if (urlPath[i] == '%') {
      // Two characters must follow the percent sign. In "a%4" the sign is at 1 and 1 + 2 reaches
      // the length 3, so there is no key; in "%41" 0 + 2 is still below 3.
      if (i + 2 >= urlPath.size()) return std::nullopt;
      int high = hexValue(urlPath[i + 1]);
      int low = hexValue(urlPath[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // Decoding comes before the split into segments, so "%2F" (2 * 16 + 15 = 47, a slash)
      // separates segments and "%2e%2e" acts as "..". It is done once: "%252e" becomes the literal
      // text "%2e".
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      decoded += urlPath[i];
    }
  }
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  std::vector<std::string> segments;
  std::size_t pos = 0;
  // The bound is inclusive because `pos` steps one past each separator; the empty last segment of
  // "a/" is then seen and skipped. "/a/../b/./c//d" comes out as "b/c/d", and "/" as an empty key.
  while (pos <= decoded.size()) {
    std::size_t next = decoded.find('/', pos);
    if (next == std::string::npos) next = decoded.size();
    std::string segment = decoded.substr(pos, next - pos);
    pos = next + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // At the top there is nothing to take away and ".." is simply dropped, so "/../../x" names
      // "x".
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(std::move(segment));
  }
  std::string joined;
  for (const auto& segment : segments) {
    if (!joined.empty()) joined += '/';
    joined += segment;
  }
  return joined;
}

// Entity tags listed in an If-Match / If-None-Match field; "*" comes back as itself.
std::vector<std::string> listedTags(const std::string& field) {
  std::vector<std::string> tags;
  std::size_t pos = 0;
  while (pos < field.size()) {
    while (pos < field.size() && (field[pos] == ' ' || field[pos] == ',' || field[pos] == '\t')) ++pos;
    if (pos >= field.size()) break;
    std::size_t end = pos;
    if (field.compare(pos, 2, "W/") == 0) end += 2;
    // A quoted tag runs to its closing quote, so a comma inside it does not split it: "a,b", W/"c"
    // gives two tags, quotes and W/ kept. If the closing quote is missing, the list ends there and
    // the tags read before it still count.
    if (end < field.size() && field[end] == '"') {
      std::size_t close = field.find('"', end + 1);
      if (close == std::string::npos) break;
      end = close + 1;
    } else {
      while (end < field.size() && field[end] != ',') ++end;
    }
    std::string tag = field.substr(pos, end - pos);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.pop_back();
    tags.push_back(tag);
    pos = end;
  }
  return tags;
}

// `etag` is the file's own tag with its quotes. With `weak` false, a tag marked W/ never matches;
// with `weak` true the mark is stripped before comparing. A "*" matches in both cases.
bool tagMatches(const std::string& field, const std::string& etag, bool weak) {
  for (const auto& tag : listedTags(field)) {
    if (tag == "*") return true;
    std::string_view candidate = tag;
    if (candidate.substr(0, 2) == "W/") {
      if (!weak) continue;
      candidate.remove_prefix(2);
    }
    if (candidate == etag) return true;
  }
  return false;
}

// The parser only stores ranges with first <= last < file size, so last - first + 1 neither wraps
// nor reaches past the data.
struct ByteRange {
  std::uint64_t first;
  std::uint64_t last;  // inclusive
};

// `none` means that the whole file is sent, for a missing or malformed field alike;
// `unsatisfiable` means the field was well formed but no part of it touches the file.
enum class RangeParse { none, ranges, unsatisfiable };

// "bytes=0-99,200-,-50" against a file of `size` bytes. Malformed fields are ignored, as
// HTTP allows; satisfiable ranges are kept in request order.
RangeParse parseRanges(const std::string& field, std::uint64_t size, std::vector<ByteRange>* out) {
  constexpr std::string_view kPrefix = "bytes=";
  if (field.compare(0, kPrefix.size(), kPrefix) != 0) return RangeParse::none;
  std::string_view rest(field);
  rest.remove_prefix(kPrefix.size());
  // Tells a field without parts, such as "bytes=,", from one whose parts all lie outside the file:
  // the first is ignored, the second is answered with 416.
  bool anyPart = false;
  auto number = [](std::string_view text, std::uint64_t* value) {
    // Eighteen digits stay below 10^18 and fit in 64 bits, so the sum cannot overflow. A longer
    // number makes the whole field malformed.
    if (text.empty() || text.size() > 18) return false;
    std::uint64_t n = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    *value = n;
    return true;
  };
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    std::string_view part = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
    if (part.empty()) continue;
    std::size_t dash = part.find('-');
    if (dash == std::string_view::npos) return RangeParse::none;
    std::string_view left = part.substr(0, dash), right = part.substr(dash + 1);
    anyPart = true;
    std::uint64_t a = 0, b = 0;
    if (left.empty()) {  // suffix range: the last b bytes
      if (!number(right, &b)) return RangeParse::none;
      // "-0", like a suffix of an empty file, selects nothing; it is passed over without spoiling
      // the other parts.
      if (b == 0 || size == 0) continue;
      // With 1000 bytes, "-50" becomes 950 to 999, and "-5000" is cut to the whole file, 0 to 999.
      // Without the test, size - b would wrap around.
      out->push_back({b >= size ? 0 : size - b, size - 1});
      continue;
    }
    if (!number(left, &a)) return RangeParse::none;
    if (right.empty()) {
      // Keeps size - 1 from wrapping for an empty file; the check of `a` against the size below
      // then drops the part.
      b = size ? size - 1 : 0;
    } else {
      // The order is tested before the end is cut to the file. For "200-300" in 100 bytes, cutting
      // first would give 99, less than 200, and a merely out-of-reach range would pass for a
      // malformed one.
      if (!number(right, &b) || b < a) return RangeParse::none;
      if (size) b = std::min(b, size - 1);
    }
    // Only this part is dropped: with 100 bytes, "0-9,500-" still gives the range 0 to 9.
    if (a >= size) continue;
    out->push_back({a, b});
  }
  if (!anyPart) return RangeParse::none;
  return out->empty() ? RangeParse::unsatisfiable : RangeParse::ranges;
}

// The checks run in a fixed order: If-Match, then If-None-Match, then the range, each ending the
// answer when it decides. The tag and Accept-Ranges are set first, so the 412, 304 and 416 answers
// carry them too.
void serveFile(const HttpRequest& request, HttpAnswer& answer, const std::string& path,
               const BuiltinFile& file) {
  const std::string type = contentTypeFor(path);
  const std::uint64_t size = file.data.size();
  answer.headers.set("ETag", file.etag);
  answer.headers.set("Accept-Ranges", "bytes");

  const std::string ifMatch = request.headers.get("If-Match");
  // If-Match needs a strong match, so a W/ tag is not enough to avoid the 412.
  if (!ifMatch.empty() && !tagMatches(ifMatch, file.etag, false)) {
    answer.status = 412;
    return;
  }
  const std::string ifNoneMatch = request.headers.get("If-None-Match");
  if (!ifNoneMatch.empty() && tagMatches(ifNoneMatch, file.etag, true)) {
    answer.status = 304;
    return;
  }

  std::string range = request.headers.get("Range");
  const std::string ifRange = request.headers.get("If-Range");
  // This is a plain comparison with the current tag; a date or a weak tag in If-Range therefore
  // also leads to the whole file.
  if (!ifRange.empty() && ifRange != file.etag) range.clear();  // changed since: whole file

  std::vector<ByteRange> ranges;
  const RangeParse parsed = range.empty() ? RangeParse::none : parseRanges(range, size, &ranges);
  std::uint64_t covered = 0;
  // Overlapping ranges are counted each time they occur: "0-,0-" on 100 bytes adds up to 200, more
  // than the file, and is answered with the whole file instead.
  for (const auto& r : ranges) covered += r.last - r.first + 1;
  if (parsed == RangeParse::unsatisfiable) {
    plainText(answer, 416, "invalid range: failed to overlap");
    answer.headers.set("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  // The parse result has to be tested along with the sums, since a field that turns out malformed
  // late may already have left ranges in the vector.
  if (parsed == RangeParse::none || covered > size || ranges.size() > kMaxRanges) {
    answer.status = 200;
    answer.headers.set("Content-Type", type);
    answer.body.assign(file.data);
    return;
  }
  answer.status = 206;
  if (ranges.size() == 1) {
    const auto& r = ranges.front();
    answer.headers.set("Content-Type", type);
    answer.headers.set("Content-Range", "bytes " + std::to_string(r.first) + "-" +
                                            std::to_string(r.last) + "/" + std::to_string(size));
    answer.body.assign(file.data.substr(r.first, r.last - r.first + 1));
    return;
  }
  // Position 1 skips the tag's opening quote, and up to 16 characters after it are used, so the
  // boundary contains no quote. A tag without any character would make substr throw.
  const std::string boundary = "marigoldbyteranges" + file.etag.substr(1, 16);
  answer.headers.set("Content-Type", "multipart/byteranges; boundary=" + boundary);
  for (const auto& r : ranges) {
    // The line break before the dashes belongs to the delimiter and not to the bytes of the part
    // before it; leaving it out would make the delimiter run on from the file's data.
    answer.body += "\r\n--" + boundary + "\r\n";
    answer.body += "Content-Type: " + type + "\r\n";
    answer.body += "Content-Range: bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) +
                   "/" + std::to_string(size) + "\r\n\r\n";
    answer.body.append(file.data.substr(r.first, r.last - r.first + 1));
  }
  answer.body += "\r\n--" + boundary + "--\r\n";
}

// The closing checks of every /__closing, kept by one watcher thread at most. Each
// closing asks for a check `wait` after it: stop when nothing happened for longer than
// `quiet`. A later closing's check comes later, so one pending check stands for all:
// when it finds activity, the check of the last closing since it was set is next.
// Thread-safety: `closed` may be called from any thread; the watcher holds the state.
class ClosingWatch : public std::enable_shared_from_this<ClosingWatch> {
 public:
  ClosingWatch(std::shared_ptr<StopSignal> stop, std::shared_ptr<ActivityClock> clock,
               std::chrono::milliseconds wait, std::chrono::milliseconds quiet)
      : stop_(std::move(stop)), clock_(std::move(clock)), wait_(wait), quiet_(quiet) {}

  // The object must be owned by a shared_ptr, since shared_from_this throws otherwise. The time is
  // noted before the early return, which is how a running watcher learns of a later closing.
  void closed() {
    std::lock_guard lock(mu_);
    last_ = std::chrono::steady_clock::now();
    if (watching_) return;
    watching_ = true;
    // The thread owns a reference to the watch, so it can sleep on after the front is gone.
    std::thread([self = shared_from_this(), due = last_ + wait_] { self->watch(due); }).detach();
  }

 private:
  // With a wait of 5 s and closings at 0 s and 3 s, the first check comes at 5 s. If it finds
  // activity, 3 + 5 = 8 is later than 5, so the same thread checks again at 8 s; with no second
  // closing it would end.
  void watch(std::chrono::steady_clock::time_point due) {
    for (;;) {
      // Stopping for another reason ends the watch too.
      if (stop_->waitFor(due - std::chrono::steady_clock::now())) break;
      // A closing touches the clock itself, so with a wait shorter than quiet_ the check of a lone
      // closing would still take it for activity and not stop the host.
      if (clock_->quietFor() > quiet_) {
        stop_->trigger();
        break;
      }
      std::lock_guard lock(mu_);
      // Comparing last_ and clearing watching_ happen under one lock. If a closing could slip in
      // between, it would see a watcher that is about to leave, start none, and its check would be
      // lost.
      if (last_ + wait_ <= due) {
        watching_ = false;
        return;
      }
      due = last_ + wait_;
    }
    // Both breaks happen before the lock inside the loop is taken, so the mutex is locked here
    // once and not twice by the same thread.
    std::lock_guard lock(mu_);
    watching_ = false;
  }

  const std::shared_ptr<StopSignal> stop_;
  const std::shared_ptr<ActivityClock> clock_;
  const std::chrono::milliseconds wait_;
  const std::chrono::milliseconds quiet_;
  std::mutex mu_;
  std::chrono::steady_clock::time_point last_;  // under mu_: the latest closing
  bool watching_ = false;                       // under mu_
};

// The slash in the second test keeps a neighbour such as "/api/care-backups-old" from being taken
// for a backups route.
bool isBackupsPath(const std::string& path) {
  return path == "/api/care-backups" || path.rfind("/api/care-backups/", 0) == 0;
}

// Its methods are const and one instance serves both the early check and the handler; what changes
// lives behind the shared pointers to the clock, the stop signal and the closing watch.
class WebFront {
 public:
  explicit WebFront(WebFrontOptions options)
      : o_(std::move(options)),
        closing_(std::make_shared<ClosingWatch>(o_.stop, o_.clock, o_.closingWait, o_.closingQuiet)) {}

  void handle(const HttpRequest& request, HttpAnswer& answer) const {
    // Needed even after an early check: that one filled an answer of its own and dropped it when
    // nothing was refused, so this call is also what puts the security headers on the real answer.
    if (refuses(request, answer)) return;
    const std::string& path = request.path;
    if (path.rfind("/api/care-mcp/", 0) == 0) {
      o_.caseExchange(request, answer);
    } else if (isBackupsPath(path) && o_.careBackups) {
      // Without a backups handler these paths fall through to the app files. refuses() uses the
      // same double condition, and the two must change together, or a request would be checked as
      // one route and served as another.
      o_.careBackups(request, answer);
    } else if (path == "/__health") {
      answer.status = 200;
      answer.headers.set("Content-Type", "text/plain; charset=utf-8");
      answer.body = kInstanceMarker;
    } else if (path == "/__heartbeat" || path == "/__closing" || path == "/__quit") {
      lifetime(request, answer);
    } else if (path == "/desktop-shell.js") {
      answer.status = 200;
      answer.headers.set("Content-Type", "text/javascript; charset=utf-8");
      answer.body = kDesktopShellScript;
    } else {
      appFiles(request, answer);
    }
  }

  // Every refusal of the front that the header alone decides, in the order the routes
  // apply them; the early check and the handler both run it, so a request is refused
  // alike whether its body was read or not. Fills the refusal and answers true.
  bool refuses(const HttpRequest& request, HttpAnswer& answer) const {
    // A page that reached the port under another host name (DNS rebinding) is refused
    // before anything else runs, and before any header is set.
    if (request.headers.get("Host") != kLocalHost) {
      plainText(answer, 403, kHostNotAllowed);
      return true;
    }
    // Set ahead of the route checks so that their refusals carry these headers as well.
    setSecurityHeaders(answer);
    const std::string& path = request.path;
    if (path.rfind("/api/care-mcp/", 0) == 0) {
      // The exchange's own guard, in its words: it needs no body either.
      return o_.caseExchangeGuard && o_.caseExchangeGuard(request, answer);
    }
    if (isBackupsPath(path) && o_.careBackups) {
      // A handler given without a guard lets every request through at this point and has to do its
      // own refusing.
      return o_.careBackupsGuard && o_.careBackupsGuard(request, answer);
    }
    if (path == "/__health") {
      if (request.method == "GET") return false;
      plainText(answer, 405, kMethodNotAllowed);
      return true;
    }
    if (path == "/__heartbeat" || path == "/__closing" || path == "/__quit") {
      if (request.method != "POST") {
        plainText(answer, 405, kMethodNotAllowed);
        return true;
      }
      // A browser lets a page of any site send a simple POST here without asking first, but names
      // that page's origin in the header; this comparison keeps such a page from ending the
      // program or holding it open.
      if (request.headers.get("Origin") != kLocalOrigin) {
        plainText(answer, 403, kOriginNotAllowed);
        return true;
      }
      return false;
    }
    if (path == "/desktop-shell.js") return false;
    if (request.method != "GET" && request.method != "HEAD") {
      plainText(answer, 405, kMethodNotAllowed);
      return true;
    }
    return false;
  }

 private:
  void lifetime(const HttpRequest& request, HttpAnswer& answer) const {
    // All three routes count as activity, the closing included, so a check that is pending from an
    // earlier closing sees them.
    o_.clock->touch();
    answer.status = 204;
    if (request.path == "/__closing") {
      startClosingCheck();
    } else if (request.path == "/__quit") {
      // The client hears 204 first; the stop comes a moment later.
      auto stop = o_.stop;
      // Copied into locals so that the closures below hold them by value and need neither this
      // front nor the request when they run.
      auto delay = o_.quitDelay;
      answer.afterWrite = [stop, delay] {
        // The delay is slept in a thread of its own, so whatever runs afterWrite is not held up by
        // it.
        std::thread([stop, delay] {
          std::this_thread::sleep_for(delay);
          stop->trigger();
        }).detach();
      };
    }
  }

  void startClosingCheck() const { closing_->closed(); }

  void appFiles(const HttpRequest& request, HttpAnswer& answer) const {
    if (request.path == "/" || request.path == "/index.html") {
      startPage(answer);
      return;
    }
    const auto key = treePath(request.path);
    // A path that cannot be decoded and one that names no file end in the same 404.
    const BuiltinFile* file = key ? o_.files->find(*key) : nullptr;
    if (!file) {
      plainText(answer, 404, kNotFound);
      return;
    }
    serveFile(request, answer, *key, *file);
  }

  // The shell script goes in this answer only; the built-in file stays as it is.
  void startPage(HttpAnswer& answer) const {
    // This page does not go through serveFile: the stored tag describes the file without the
    // script, so the answer carries no ETag and offers no ranges.
    const BuiltinFile* index = o_.files->find("index.html");
    if (!index) {
      plainText(answer, 500, kAppFilesMissing);
      return;
    }
    std::string page(index->data);
    // The script lands at the end of the document and runs when the elements it looks up, the
    // header and the badge, are already parsed. A page without a lower-case "</html>" is served
    // unchanged and sends no heartbeat.
    const auto close = page.find("</html>");
    if (close != std::string::npos) page.insert(close, kShellTag);
    answer.status = 200;
    answer.headers.set("Content-Type", "text/html; charset=utf-8");
    answer.body = std::move(page);
  }

  WebFrontOptions o_;
  std::shared_ptr<ClosingWatch> closing_;
};

}  // namespace

// refuses() calls this once the Host is accepted. no-store keeps case material out of the
// browser's cache, and nosniff makes the browser hold to the Content-Type sent.
void setSecurityHeaders(HttpAnswer& answer) {
  answer.headers.set("Cache-Control", "no-store");
  answer.headers.set("X-Content-Type-Options", "nosniff");
  answer.headers.set("Content-Security-Policy", kCsp);
}

// `check` may be null when no early check is wanted. Both closures share the front, which lives as
// long as either of them.
Handler newHandler(WebFrontOptions options, EarlyCheck* check) {
  auto front = std::make_shared<const WebFront>(std::move(options));
  if (check) {
    *check = [front](const HttpRequest& header) -> std::optional<HttpAnswer> {
      HttpAnswer answer;
      if (front->refuses(header, answer)) return answer;
      // No answer means "go on"; the headers already set in the local answer are thrown away with
      // it.
      return std::nullopt;
    };
  }
  return [front](const HttpRequest& request, HttpAnswer& answer) { front->handle(request, answer); };
}

// Sends a heartbeat at once and then every 20 s. pagehide also fires on a reload, where the new
// page's first heartbeat shows the closing check that the app is still in use. It uses sendBeacon
// because an ordinary fetch may be dropped as the page goes. On quit the timer is stopped first,
// then the hand-overs get up to 30 s, and only then is /__quit posted; posting earlier could end
// the host while the page is still saving.
const char* const kDesktopShellScript = R"JS((() => {
  'use strict';
  // Added by the desktop host to its own copy of the start page: keeps the host alive
  // while the window is open and lets the user end the program.
  const badge = document.getElementById('dataMode');
  if (badge) badge.title = '윈도우용 시제품 · 자료는 이 PC에 저장됩니다.';

  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = '프로그램 종료';
  button.style.marginLeft = '12px';
  const header = document.querySelector('header');
  if (header) header.appendChild(button);

  const heartbeat = () => { fetch('/__heartbeat', { method: 'POST' }).catch(() => {}); };
  heartbeat();
  const timer = setInterval(heartbeat, 20000);

  window.addEventListener('pagehide', () => {
    try { navigator.sendBeacon('/__closing', ''); } catch (_) { /* the page is going anyway */ }
  });

  // Before the host goes, the page may hand over what it keeps there (the day's copy of
  // the center): it passes its promises to waitFor, and the quit waits for them, 30 s at most.
  const handOvers = () => {
    const waits = [];
    window.dispatchEvent(new CustomEvent('marigold-quit', { detail: { waitFor: (promise) => waits.push(promise) } }));
    return Promise.race([Promise.allSettled(waits), new Promise((done) => setTimeout(done, 30000))]);
  };

  button.addEventListener('click', async () => {
    clearInterval(timer);
    button.disabled = true;
    await handOvers();
    try { await fetch('/__quit', { method: 'POST' }); } catch (_) { /* already gone */ }
    window.close();
    // The page's own style sheet stays, so the notice takes the app's colours; it links
    // nowhere, since every address of the app ends with the host.
    const notice = document.createElement('div');
    notice.style.font = '20px system-ui, sans-serif';
    notice.style.padding = '50px';
    notice.style.color = 'var(--color-text, #1f2a2e)';
    notice.style.wordBreak = 'keep-all';
    const heading = document.createElement('h1');
    heading.textContent = '프로그램을 종료했습니다.';
    const line = document.createElement('p');
    line.style.color = 'var(--color-text-muted, #5b676c)';
    line.textContent = '저장한 자료는 이 PC에 남아 있습니다. 창을 닫아 주세요.';
    notice.append(heading, line);
    document.body.replaceChildren(notice);
  });
})();
)JS";
