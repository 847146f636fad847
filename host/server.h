// The HTTP/1.1 server of the host and its small loopback client. This is the only unit
// that includes the network library; everything else sees HttpRequest/HttpAnswer.
//
// Each request is read on the server's I/O thread and answered in the lane its route
// chooses: on the I/O thread itself for handlers that never wait, or on a bounded pool
// of handler threads, with a pool of its own for the slow calls (a model call may take
// 120 s), so that a handler that blocks never stalls other clients and a flood costs
// refusals rather than threads.
// The four time limits are deadlines, not inactivity timers: a client that trickles its
// header one byte at a time is still cut off when the header deadline passes.
// Thread-safety: `serve` runs on one thread; `shutdown` and `closeNow` may be called
// from any other thread while it runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "http.h"
#include "status.h"

struct ServerLimits {
  // From the first byte of a request (for the first request of a connection: from the
  // accept) until its header is complete.
  std::chrono::milliseconds header{5'000};
  // From the same start until the whole request, body included, is read.
  std::chrono::milliseconds request{15'000};
  // From the end of the request header until the answer is written; covers the handler.
  std::chrono::milliseconds write{150'000};
  // How long a kept-alive connection may wait for its next request.
  std::chrono::milliseconds idle{60'000};
  // Bodies above this are refused with 413 before any handler runs; routes apply their
  // own, smaller limits to what they receive.
  std::size_t maxBodyBytes = 4u << 20;
  std::size_t maxHeaderBytes = 64u << 10;
  // Bodies announced by the requests being read or handled, all together (a chunked
  // body counts as maxBodyBytes); a request past it is answered 503 unread.
  std::size_t maxBodyBytesInFlight = 64u << 20;
  // Open connections at most. A new one past it closes the idle connection that has
  // waited longest, one that never sent a byte before a kept-alive one; when none is
  // idle the new one is closed unread.
  std::size_t maxConnections = 512;
  // Handler threads of the two pools and the requests that may wait for one; a
  // request that finds its pool full is answered 503.
  int workThreads = 8;
  std::size_t workQueue = 256;
  int slowThreads = 4;
  std::size_t slowQueue = 4;
};

// A listening socket on 127.0.0.1 (IPv4 only), held from start-up until the server
// serves on it.
class Listener {
 public:
  virtual ~Listener() = default;
  // The bound port (useful when 0 asked for any free one).
  virtual std::uint16_t port() const = 0;
};

// Tries once to listen on 127.0.0.1:`port` (0: any free port). Fails when the address
// is taken.
Status listenLoopback(std::uint16_t port, std::unique_ptr<Listener>* out);

class HttpServer {
 public:
  HttpServer(std::unique_ptr<Listener> listener, Handler handler, ServerLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Decides, for every accepted connection, whether it may be served; one it answers
  // false for is closed before a byte of it is read. Called on the I/O thread with the
  // peer's and the listening port. Set before `serve`.
  void setPeerCheck(std::function<bool(std::uint16_t peerPort, std::uint16_t localPort)> check);

  // Runs on the I/O thread once a request's header is complete, before its body is
  // read (see EarlyCheck). Set before `serve`.
  void setEarlyCheck(EarlyCheck check);

  // Chooses the requests whose bodies stream to a sink (see StreamChoice); without it
  // every body is held whole. Set before `serve`.
  void setStreams(StreamChoice streams);

  // Chooses the lane of each request from its header; without it every handler runs
  // on the work pool. Set before `serve`.
  void setLanes(LaneChoice lanes);

  // Serves until `shutdown` or `closeNow` ends it (answers ok) or accepting fails
  // (answers the error).
  Status serve();

  // Graceful stop: no new connections, idle connections closed, running requests may
  // finish until `grace` has passed. Answers an error when they did not. Serving has
  // ended when this returns.
  Status shutdown(std::chrono::milliseconds grace);

  // Immediate stop: every connection is closed, nothing waits.
  void closeNow();

  class Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

struct LoopbackAnswer {
  int status = 0;
  std::string body;  // at most the requested number of bytes
};

// One request to 127.0.0.1:`port` with a deadline for the whole exchange. Used for the
// health probe and the quit of the hand-over.
Status loopbackRequest(std::uint16_t port, const std::string& method, const std::string& path,
                       const HeaderMap& headers, std::chrono::milliseconds timeout,
                       std::size_t maxBodyBytes, LoopbackAnswer* out);
