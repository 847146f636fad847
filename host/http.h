// The host's own small request and answer types. Handlers read an HttpRequest and fill
// an HttpAnswer; only the server unit knows sockets and the HTTP library, so every
// handler can be called in-process by a test with any headers it likes.
// Thread-safety: plain values; a request and its answer belong to one handler call.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Header fields in arrival order, looked up without regard to case.
class HeaderMap {
 public:
  // The first value of `name`, or "" when absent.
  std::string get(std::string_view name) const;
  bool has(std::string_view name) const;
  // Replaces every field of that name by one field.
  void set(std::string_view name, std::string value);
  void add(std::string_view name, std::string value);
  void remove(std::string_view name);
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Takes a request body piece by piece as it arrives, for a route whose bodies may be far
// larger than the server holds whole (see StreamChoice). Runs on the server's I/O
// thread, so a piece must be dealt with quickly and never wait.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual void take(std::string_view piece) = 0;
};

struct HttpRequest {
  std::string method;  // as sent, e.g. "GET"
  std::string target;  // the request target, e.g. "/app.js?v=1"
  std::string path;    // the target without its query
  std::string query;   // the text after the first "?", without it
  HeaderMap headers;
  std::string body;
  // For a request whose body was streamed (see StreamChoice): the sink that took it;
  // `body` is then empty.
  std::shared_ptr<BodySink> sink;

  // Fills path and query from target.
  void splitTarget();
};

struct HttpAnswer {
  int status = 200;
  HeaderMap headers;
  // The whole body. For a HEAD request handlers fill it as for GET; the server sends
  // only its length.
  std::string body;
  // Runs once the answer has been written (or failed to be), on a thread of the
  // server's; used where something must happen only after the client was told.
  std::function<void()> afterWrite;
};

using Handler = std::function<void(const HttpRequest&, HttpAnswer&)>;

// A look at a request whose header alone has arrived (its body is empty): an answer
// refuses it, and the server sends that answer, never reads the body and closes the
// connection; no answer lets the request on to its handler.
using EarlyCheck = std::function<std::optional<HttpAnswer>(const HttpRequest& header)>;

// Where the server runs a request's handler. `io`: on its I/O thread, for handlers that
// never wait (no lock held across slow work, no file or network call), with no thread
// hop; `work`: the pool of handler threads; `slow`: a small pool of its own for handlers
// that may wait on the network for minutes, so that they never hold up the others.
enum class Lane { io, work, slow };
using LaneChoice = std::function<Lane(const HttpRequest& header)>;

// Whether a request's body goes to a sink instead of being held whole: for a request
// that passed the early check, a sink and the most bytes it may take (the cap, which
// answers 413 past it), or nullptr for the usual whole body within the server's limit.
// Streamed bodies count nothing towards the server's body budget; the sink bounds
// what it keeps.
using StreamChoice =
    std::function<std::shared_ptr<BodySink>(const HttpRequest& header, std::size_t* maxBytes)>;

// Plain-text answer: the message, one line break, text/plain.
void plainText(HttpAnswer& answer, int status, std::string_view message);
