// MinGW's Asio headers need <utility> before them.
#include <utility>

#include "server.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>
#include <iterator>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/platform.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kBusy = "Server busy, try again";

// A listening socket together with the I/O context it belongs to. The context is declared first
// because the acceptor is built on it and must be destroyed before it.
class AsioListener : public Listener {
 public:
  std::shared_ptr<asio::io_context> ioc = std::make_shared<asio::io_context>(1);
  tcp::acceptor acceptor{*ioc};
  std::uint16_t boundPort = 0;
  std::uint16_t port() const override { return boundPort; }
};

// Errors that pass by themselves, such as running out of descriptors or a client that gave up
// early. accept() retries after these; any other error ends serve().
bool transientAcceptError(const beast::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
         ec == asio::error::no_memory || ec == asio::error::connection_aborted ||
         ec == asio::error::connection_reset || ec == asio::error::interrupted ||
         ec == asio::error::try_again;
}

}  // namespace

// Opens, prepares, binds and listens, in that order. Connections are completed by the system from
// here on, even before serve() runs. On failure the socket closes with the local listener and
// `out` is left untouched.
Status listenLoopback(std::uint16_t port, std::unique_ptr<Listener>* out) {
  auto listener = std::make_unique<AsioListener>();
  beast::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  listener->acceptor.open(endpoint.protocol(), ec);
  if (ec) return Status::error("listen 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
  // Has to come before bind, which is when the exclusive-use option on Windows takes effect.
  Status prepared = platform::prepareListenSocket(
      static_cast<std::intptr_t>(listener->acceptor.native_handle()));
  if (!prepared) return prepared;
  listener->acceptor.bind(endpoint, ec);
  if (!ec) listener->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return Status::error("listen 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
  // Read back from the socket because a requested port of 0 lets the system choose one.
  listener->boundPort = listener->acceptor.local_endpoint(ec).port();
  *out = std::move(listener);
  return Status::ok();
}

// A bounded set of handler threads with a bounded queue. Threads start when work
// comes and stay for the next; a job that finds every thread busy and the queue full is
// refused, so that a flood costs a refusal instead of a thread or unbounded memory.
// Thread-safety: every member may be called from any thread.
class WorkerPool {
 public:
  WorkerPool(int threads, std::size_t queue) : state_(std::make_shared<State>()) {
    state_->maxThreads = std::max(1, threads);
    state_->maxQueue = queue;
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Whether a job submitted now would be refused.
  bool full() const {
    std::lock_guard lock(state_->mu);
    return state_->refuses();
  }

  bool submit(std::function<void()> job) {
    std::unique_lock lock(state_->mu);
    if (state_->stopped || state_->refuses()) return false;
    state_->jobs.push_back(std::move(job));
    if (state_->idle < static_cast<int>(state_->jobs.size()) && state_->threads < state_->maxThreads) {
      ++state_->threads;
      try {
        std::thread([state = state_] { run(*state); }).detach();
      } catch (...) {
        // No thread to be had: the threads there are take the job, or nobody does.
        if (--state_->threads == 0) {
          state_->jobs.pop_back();
          return false;
        }
      }
    }
    lock.unlock();
    state_->changed.notify_one();
    return true;
  }

  // Drops the waiting jobs (on this thread) and lets every thread end once its current
  // job is done.
  void stop() {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(state_->mu);
      state_->stopped = true;
      dropped.swap(state_->jobs);
    }
    state_->changed.notify_all();
  }

 private:
  struct State {
    // Running and waiting jobs together fill every thread and the queue.
    bool refuses() const {
      return static_cast<std::size_t>(running) + jobs.size() >=
             static_cast<std::size_t>(maxThreads) + maxQueue;
    }
    std::mutex mu;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;  // under mu
    int threads = 0;                         // under mu
    int idle = 0;                            // under mu
    int running = 0;                         // under mu
    bool stopped = false;                    // under mu
    int maxThreads = 1;
    std::size_t maxQueue = 0;
  };

  static void run(State& state) {
    std::unique_lock lock(state.mu);
    for (;;) {
      ++state.idle;
      state.changed.wait(lock, [&] { return state.stopped || !state.jobs.empty(); });
      --state.idle;
      if (state.stopped) break;
      auto job = std::move(state.jobs.front());
      state.jobs.pop_front();
      ++state.running;
      lock.unlock();
      job();
      job = nullptr;  // what the job held goes before the next one waits
      lock.lock();
      --state.running;
    }
    --state.threads;
  }

  std::shared_ptr<State> state_;
};

class Session;

// What sessions need of their server. Kept apart from the server object so that no
// pending I/O handler holds the server (and through it the I/O context) alive: a cycle
// there would keep every connection's memory until the process ends.
struct ServerShared {
  ServerShared(Handler handler, ServerLimits limits)
      : handler(std::move(handler)),
        limits(limits),
        work(limits.workThreads, limits.workQueue),
        slow(limits.slowThreads, limits.slowQueue) {}

  WorkerPool* poolOf(Lane lane) {
    if (lane == Lane::slow) return &slow;
    if (lane == Lane::work) return &work;
    return nullptr;
  }

  // The returned list iterator stays valid while other sessions come and go, so untrack() can
  // erase its entry without a search.
  std::list<std::weak_ptr<Session>>::iterator track(const std::shared_ptr<Session>& session) {
    std::lock_guard lock(mu);
    ++open;
    return sessions.insert(sessions.end(), session);
  }
  void untrack(std::list<std::weak_ptr<Session>>::iterator it) {
    std::lock_guard lock(mu);
    sessions.erase(it);
    --open;
    changed.notify_all();
  }
  // Hands out strong references so that callers can close sessions without holding mu. Letting go
  // of a last reference runs ~Session, which locks mu in untrack() and would deadlock under the
  // lock.
  std::vector<std::shared_ptr<Session>> live() {
    std::vector<std::shared_ptr<Session>> result;
    std::lock_guard lock(mu);
    for (auto& weak : sessions) {
      if (auto session = weak.lock()) result.push_back(session);
    }
    return result;
  }

  const Handler handler;
  const ServerLimits limits;
  std::function<bool(std::uint16_t, std::uint16_t)> peerCheck;  // set before serving
  EarlyCheck earlyCheck;                                        // set before serving
  StreamChoice streams;                                         // set before serving
  LaneChoice lanes;                                             // set before serving
  WorkerPool work;
  WorkerPool slow;
  // Bytes of bodies announced by requests that are being read or handled.
  std::atomic<std::size_t> bodyBytes{0};
  bool stopping = false;  // I/O thread only

  std::mutex mu;
  std::condition_variable changed;
  std::list<std::weak_ptr<Session>> sessions;  // under mu
  int open = 0;                                 // under mu
  bool ended = false;                           // under mu: serve() has returned
  Status result;                                // under mu
};

class HttpServer::Impl : public std::enable_shared_from_this<HttpServer::Impl> {
 public:
  Impl(std::shared_ptr<asio::io_context> ioc, tcp::acceptor acceptor, Handler handler,
       ServerLimits limits)
      : ioc(std::move(ioc)),
        acceptor(std::move(acceptor)),
        retryTimer(*this->ioc),
        work(asio::make_work_guard(*this->ioc)),
        shared(std::make_shared<ServerShared>(std::move(handler), limits)) {}

  void accept();
  // Below the connection cap, by closing an idle connection if need be; false when
  // every connection is busy.
  bool makeRoom();
  void beginShutdown();
  void closeAll();

  std::shared_ptr<asio::io_context> ioc;
  tcp::acceptor acceptor;
  asio::steady_timer retryTimer;
  // Keeps the I/O loop running while every connection waits on a handler thread.
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::shared_ptr<ServerShared> shared;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(std::shared_ptr<ServerShared> server, std::shared_ptr<asio::io_context> ioc,
          tcp::socket socket)
      : server_(std::move(server)), ioc_(std::move(ioc)), stream_(std::move(socket)) {}

  ~Session() {
    releaseBody();
    if (tracked_) server_->untrack(slot_);
  }

  void start() {
    // Not possible in the constructor, because shared_from_this() needs an owning shared_ptr to
    // exist first.
    slot_ = server_->track(shared_from_this());
    tracked_ = true;
    start_ = Clock::now();
    readHeader();
  }

  // A connection that is between requests, or has not sent a byte of one, is idle: a
  // graceful stop closes it at once.
  bool idle() const {
    return phase_ == Phase::idle ||
           (phase_ == Phase::reading && buffer_.size() == 0 && !streamParser_ &&
            !(parser_ && parser_->got_some()));
  }

  bool closed() const { return phase_ == Phase::closed; }

  // Which idle connection a full server lets go first: one that never sent a byte
  // (oldest first), then the kept-alive one that has waited longest.
  bool evictBefore(const Session& other) const {
    const bool silent = served_ == 0, otherSilent = other.served_ == 0;
    if (silent != otherSilent) return silent;
    return silent ? start_ < other.start_ : idleSince_ < other.idleSince_;
  }

  void close() {
    if (phase_ == Phase::closed) return;
    // Set before the socket goes: the cancelled operations complete later with an error, and their
    // handlers must find the session closed.
    phase_ = Phase::closed;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

 private:
  enum class Phase { reading, handling, writing, idle, closed };

  void readHeader() {
    phase_ = Phase::reading;
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_->limits.maxHeaderBytes));
    // The body's limit depends on the route (see StreamChoice), known once the header
    // is: until then none, and an announced length is checked by hand.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    sink_.reset();
    stream_.expires_at(start_ + std::min(server_->limits.header, server_->limits.request));
    collectHeader();
  }

  // The header is gathered whole before the parser sees it, so that the raw lines can
  // be checked for what the parser would quietly accept (folded lines).
  void collectHeader() {
    const auto data = buffer_.data();
    const std::string_view raw(static_cast<const char*>(data.data()), data.size());
    const auto end = raw.find("\r\n\r\n");
    const std::size_t limit = server_->limits.maxHeaderBytes;
    if (end != std::string_view::npos && end + 4 <= limit) return parseHeader(raw.substr(0, end + 4));
    if (raw.size() >= limit) return answerAndClose(431, "Request header too large");
    stream_.async_read_some(buffer_.prepare(std::min<std::size_t>(4096, limit - raw.size())),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              self->collectHeader();
                            });
  }

  void parseHeader(std::string_view header) {
    beast::error_code ec;
    const std::size_t used = parser_->put(asio::buffer(header.data(), header.size()), ec);
    if (!ec && !parser_->is_header_done()) ec = http::error::bad_value;
    if (ec) return refuseRead(ec);
    buffer_.consume(used);
    if (!protocolAcceptable(header, parser_->get())) return answerAndClose(400, "Bad Request");
    headerFields_ = fieldCount(parser_->get());
    request_ = headerOf(parser_->get());
    head_ = request_.method == "HEAD";
    std::size_t limit = server_->limits.maxBodyBytes;
    if (server_->streams) {
      std::size_t sinkLimit = 0;
      sink_ = server_->streams(request_, &sinkLimit);
      if (sink_) limit = sinkLimit;
    }
    // Refused as before streaming existed: a body over the limit gets its 413 first.
    if (const auto announced = parser_->content_length(); announced && *announced > limit) {
      sink_.reset();
      return answerAndClose(413, "Request body too large");
    }
    parser_->body_limit(static_cast<std::uint64_t>(limit));
    if (server_->earlyCheck) {
      std::optional<HttpAnswer> refusal;
      try {
        refusal = server_->earlyCheck(request_);
      } catch (...) {
        refusal.emplace();
        plainText(*refusal, 500, "Internal Server Error");
      }
      // The body stays unread: the connection ends after the answer.
      if (refusal) {
        sink_.reset();
        return answerAndClose(std::move(*refusal));
      }
    }
    lane_ = server_->lanes ? server_->lanes(request_) : Lane::work;
    if (WorkerPool* pool = server_->poolOf(lane_); pool && pool->full()) {
      return answerAndClose(503, kBusy);
    }
    if (!sink_ && !reserveBody()) return answerAndClose(503, kBusy);
    onHeader();
  }

  // What the parser lets through but a request of ours never needs, and where two
  // readers of the same bytes could disagree: a second Host (which one did the checks
  // see?), folded lines, and a transfer coding other than plain chunked (which the
  // parser reads as an empty body, leaving the real body to pass as the next request).
  static bool protocolAcceptable(std::string_view header,
                                 const http::request<http::string_body>& message) {
    // The header ends in an empty line; every line before it must start a field.
    for (std::size_t at = header.find("\r\n"); at != std::string_view::npos && at + 4 < header.size();
         at = header.find("\r\n", at + 2)) {
      if (header[at + 2] == ' ' || header[at + 2] == '\t') return false;
    }
    if (message.count(http::field::host) > 1) return false;
    const auto codings = message.count(http::field::transfer_encoding);
    if (codings > 1) return false;
    if (codings == 1) {
      beast::string_view coding = message[http::field::transfer_encoding];
      while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
      if (!beast::iequals(coding, "chunked")) return false;
    }
    return true;
  }

  // Bodies are held whole until their handler is done: all of them together stay within
  // the server's budget, whoever sends them.
  bool reserveBody() {
    const auto announced = parser_->content_length();
    const std::size_t want = parser_->chunked() ? server_->limits.maxBodyBytes
                                                : static_cast<std::size_t>(announced.value_or(0));
    if (want == 0) return true;
    std::size_t held = server_->bodyBytes.load();
    do {
      if (held + want > server_->limits.maxBodyBytesInFlight) return false;
    } while (!server_->bodyBytes.compare_exchange_weak(held, held + want));
    reserved_ = want;
    return true;
  }

  void releaseBody() {
    if (reserved_ > 0) server_->bodyBytes.fetch_sub(reserved_);
    reserved_ = 0;
  }

  static HttpRequest headerOf(const http::request<http::string_body>& message) {
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.splitTarget();
    for (const auto& field : message) {
      request.headers.add(std::string(field.name_string()), std::string(field.value()));
    }
    return request;
  }

  template <class Message>
  static std::size_t fieldCount(const Message& message) {
    return static_cast<std::size_t>(std::distance(message.begin(), message.end()));
  }

  void onHeader() {
    headerDone_ = Clock::now();
    if (parser_->is_done()) return onRequest();
    stream_.expires_at(start_ + server_->limits.request);
    if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
      // Clients that ask first (curl does for larger bodies) would otherwise wait.
      auto goOn = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
      http::async_write(stream_, *goOn,
                        [self = shared_from_this(), goOn](beast::error_code ec, std::size_t) {
                          if (ec) return self->close();
                          self->sink_ ? self->startStream() : self->readBody();
                        });
      return;
    }
    sink_ ? startStream() : readBody();
  }

  // A streamed body passes through a small buffer of its own into the sink, piece by
  // piece, within the same request deadline as a whole body.
  void startStream() {
    streamParser_.emplace(std::move(*parser_));
    parser_.reset();
    streamPiece_.resize(kStreamPieceBytes);
    readStreamPiece();
  }

  void readStreamPiece() {
    auto& body = streamParser_->get().body();
    body.data = streamPiece_.data();
    body.size = streamPiece_.size();
    body.more = true;
    http::async_read_some(stream_, buffer_, *streamParser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            if (ec == http::error::need_buffer) ec = {};
                            if (ec) return self->refuseStream(ec);
                            auto& body = self->streamParser_->get().body();
                            const std::size_t got = self->streamPiece_.size() - body.size;
                            if (got > 0) self->sink_->take({self->streamPiece_.data(), got});
                            if (!self->streamParser_->is_done()) return self->readStreamPiece();
                            if (fieldCount(self->streamParser_->get()) != self->headerFields_) {
                              return self->answerAndClose(400, "Bad Request");
                            }
                            self->keepAlive_ = self->streamParser_->get().keep_alive();
                            self->streamParser_.reset();
                            self->streamPiece_ = {};
                            HttpRequest request = std::move(self->request_);
                            self->request_ = HttpRequest();
                            self->dispatch(std::move(request));
                          });
  }

  void refuseStream(beast::error_code ec) {
    if (phase_ == Phase::closed) return;
    sink_.reset();
    if (ec == http::error::body_limit) return answerAndClose(413, "Request body too large");
    if (ec == beast::error::timeout || ec == http::error::end_of_stream ||
        ec == asio::error::operation_aborted || ec == asio::error::eof ||
        ec == asio::error::connection_reset) {
      return close();
    }
    answerAndClose(400, "Bad Request");
  }

  void readBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->refuseRead(ec);
                       // Trailer fields would join the header after every check on it
                       // has run; no route of ours uses them.
                       if (fieldCount(self->parser_->get()) != self->headerFields_) {
                         return self->answerAndClose(400, "Bad Request");
                       }
                       self->onRequest();
                     });
  }

  // A request that cannot be read whole gets a short refusal where HTTP has one, and
  // the connection ends either way.
  void refuseRead(beast::error_code ec) {
    if (phase_ == Phase::closed) return;
    if (ec == http::error::body_limit) return answerAndClose(413, "Request body too large");
    if (ec == http::error::header_limit) return answerAndClose(431, "Request header too large");
    // Nobody is left to answer in these cases, or no byte of a request ever came, so the
    // connection closes silently. What remains is malformed input and gets a 400.
    if (ec == beast::error::timeout || ec == http::error::end_of_stream ||
        ec == asio::error::operation_aborted || ec == asio::error::eof ||
        ec == asio::error::connection_reset || !parser_ || !parser_->got_some()) {
      return close();
    }
    answerAndClose(400, "Bad Request");
  }

  void answerAndClose(int status, const char* message) {
    HttpAnswer answer;
    plainText(answer, status, message);
    head_ = false;
    answerAndClose(std::move(answer));
  }

  void answerAndClose(HttpAnswer answer) {
    keepAlive_ = false;
    headerDone_ = Clock::now();
    phase_ = Phase::handling;
    write(std::move(answer));
  }

  void onRequest() {
    auto message = parser_->release();
    keepAlive_ = message.keep_alive();
    HttpRequest request = std::move(request_);
    request_ = HttpRequest();
    request.body = std::move(message.body());
    dispatch(std::move(request));
  }

  void dispatch(HttpRequest request) {
    request.sink = std::move(sink_);
    phase_ = Phase::handling;
    stream_.expires_never();
    ++served_;

    if (lane_ == Lane::io) {
      HttpAnswer answer;
      try {
        server_->handler(request, answer);
      } catch (...) {
        answer = HttpAnswer();
        plainText(answer, 500, "Internal Server Error");
      }
      request = HttpRequest();
      return write(std::move(answer));
    }
    auto ioc = ioc_.lock();
    if (!ioc) return close();
    const bool taken = server_->poolOf(lane_)->submit([self = shared_from_this(), ioc,
                                                        request = std::move(request)]() mutable {
      auto answer = std::make_shared<HttpAnswer>();
      try {
        self->server_->handler(request, *answer);
      } catch (...) {
        *answer = HttpAnswer();
        plainText(*answer, 500, "Internal Server Error");
      }
      if (!ioc->stopped()) {
        asio::post(*ioc, [self, answer]() mutable { self->write(std::move(*answer)); });
      }
      // The session's socket belongs to the context: let go of the session first, so
      // that a context this thread happens to hold last is never gone before it.
      request = HttpRequest();
      self.reset();
      ioc.reset();
    });
    if (!taken) return answerAndClose(503, kBusy);
  }

  void write(HttpAnswer answer) {
    releaseBody();
    if (phase_ == Phase::closed) {
      if (answer.afterWrite) answer.afterWrite();
      return;
    }
    afterWrite_ = std::move(answer.afterWrite);
    // Every answer of the host, the server's own refusals included, is read as the type
    // it names and nothing else.
    if (!answer.headers.has("X-Content-Type-Options")) {
      answer.headers.set("X-Content-Type-Options", "nosniff");
    }
    const auto writeDeadline = headerDone_ + server_->limits.write;
    if (Clock::now() >= writeDeadline) {
      // The handler used up the whole write time: the client gets nothing, as it would
      // had the deadline struck during the write.
      close();
      return onWritten(beast::error::timeout);
    }
    phase_ = Phase::writing;
    if (server_->stopping) keepAlive_ = false;
    stream_.expires_at(writeDeadline);

    const bool noBody = answer.status == 204 || answer.status == 304 ||
                        (answer.status >= 100 && answer.status < 200);
    auto fill = [&](auto& response) {
      response.version(11);
      response.result(static_cast<unsigned>(answer.status));
      for (const auto& [name, value] : answer.headers.fields()) response.insert(name, value);
      response.keep_alive(keepAlive_);
    };
    auto done = [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->onWritten(ec);
    };
    if (head_ || noBody) {
      auto response = std::make_shared<http::response<http::empty_body>>();
      fill(*response);
      if (!noBody) response->content_length(answer.body.size());
      http::async_write(stream_, *response,
                        [response, done](beast::error_code ec, std::size_t n) { done(ec, n); });
    } else {
      auto response = std::make_shared<http::response<http::string_body>>();
      fill(*response);
      response->body() = std::move(answer.body);
      response->prepare_payload();
      http::async_write(stream_, *response,
                        [response, done](beast::error_code ec, std::size_t n) { done(ec, n); });
    }
  }

  void onWritten(beast::error_code ec) {
    if (afterWrite_) {
      // Moved out first so that it runs once per answer, whether or not the write succeeded. It
      // runs on the I/O thread and must not wait there for the server to end.
      auto after = std::move(afterWrite_);
      afterWrite_ = nullptr;
      after();
    }
    if (ec || !keepAlive_ || server_->stopping) return close();
    waitNext();
  }

  // Between requests the connection may wait `idle`; the header deadline of the next
  // request starts with its first byte.
  void waitNext() {
    phase_ = Phase::idle;
    idleSince_ = Clock::now();
    if (buffer_.size() > 0) {
      start_ = Clock::now();
      return readHeader();
    }
    stream_.expires_after(server_->limits.idle);
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              self->start_ = Clock::now();
                              self->readHeader();
                            });
  }

  std::shared_ptr<ServerShared> server_;
  // Only handler threads hold the context (so their answer can be posted back); a
  // session holding it would hold itself through its own pending handlers.
  std::weak_ptr<asio::io_context> ioc_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  // A streamed body's parser, its piece buffer and the sink (see StreamChoice).
  static constexpr std::size_t kStreamPieceBytes = 64u << 10;
  std::optional<http::request_parser<http::buffer_body>> streamParser_;
  std::vector<char> streamPiece_;
  std::shared_ptr<BodySink> sink_;
  Clock::time_point start_;
  Clock::time_point headerDone_;
  Phase phase_ = Phase::reading;
  bool keepAlive_ = true;
  bool head_ = false;
  std::size_t headerFields_ = 0;
  Lane lane_ = Lane::work;
  std::size_t reserved_ = 0;  // of the server's body budget
  std::size_t served_ = 0;    // requests that reached their handler
  Clock::time_point idleSince_;
  HttpRequest request_;  // the header, from its arrival until the body is read
  std::function<void()> afterWrite_;
  // Meaningful only while tracked_ is true.
  std::list<std::weak_ptr<Session>>::iterator slot_;
  bool tracked_ = false;
};

void HttpServer::Impl::accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (self->shared->stopping) return;
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      if (transientAcceptError(ec)) {
        self->retryTimer.expires_after(std::chrono::milliseconds(50));
        self->retryTimer.async_wait([self](beast::error_code) { self->accept(); });
        return;
      }
      std::lock_guard lock(self->shared->mu);
      self->shared->result = Status::error("accept: " + ec.message());
      self->ioc->stop();
      return;
    }
    if (self->shared->peerCheck) {
      beast::error_code peerError, localError;
      const auto peer = socket.remote_endpoint(peerError);
      const auto local = socket.local_endpoint(localError);
      if (peerError || localError || !self->shared->peerCheck(peer.port(), local.port())) {
        beast::error_code ignored;
        socket.close(ignored);
        return self->accept();
      }
    }
    if (!self->makeRoom()) {
      beast::error_code ignored;
      socket.close(ignored);
      return self->accept();
    }
    // The mark cannot fail on a socket that was just accepted; should it, the client is
    // still served rather than refused.
    (void)platform::keepFromChildren(static_cast<std::intptr_t>(socket.native_handle()));
    std::make_shared<Session>(self->shared, self->ioc, std::move(socket))->start();
    self->accept();
  });
}

bool HttpServer::Impl::makeRoom() {
  std::size_t open = 0;
  std::shared_ptr<Session> victim;
  for (auto& session : shared->live()) {
    if (session->closed()) continue;
    ++open;
    if (session->idle() && (!victim || session->evictBefore(*victim))) victim = session;
  }
  if (open < shared->limits.maxConnections) return true;
  if (!victim) return false;
  victim->close();
  return true;
}

// Refuses new connections and closes the idle ones. Busy sessions finish their answer and then see
// `stopping` in onWritten(), which closes them.
void HttpServer::Impl::beginShutdown() {
  shared->stopping = true;
  beast::error_code ec;
  acceptor.close(ec);
  // A cancelled retry still calls accept() on the closed acceptor; the check of `stopping` there
  // ends the chain.
  retryTimer.cancel();
  for (auto& session : shared->live()) {
    if (session->idle()) session->close();
  }
}

// Unlike beginShutdown(), also cuts off sessions in the middle of a request. Runs on the I/O
// thread, which owns the session state.
void HttpServer::Impl::closeAll() {
  shared->stopping = true;
  beast::error_code ec;
  acceptor.close(ec);
  retryTimer.cancel();
  for (auto& session : shared->live()) session->close();
}

// The listener must come from listenLoopback(). Its acceptor is moved out and its context shared,
// so the listener object itself may go when the constructor returns.
HttpServer::HttpServer(std::unique_ptr<Listener> listener, Handler handler, ServerLimits limits) {
  auto* held = dynamic_cast<AsioListener*>(listener.get());
  impl_ = std::make_shared<Impl>(held->ioc, std::move(held->acceptor), std::move(handler), limits);
}

void HttpServer::setLanes(LaneChoice lanes) {
  impl_->shared->lanes = std::move(lanes);
}

void HttpServer::setStreams(StreamChoice streams) {
  impl_->shared->streams = std::move(streams);
}

void HttpServer::setEarlyCheck(EarlyCheck check) {
  impl_->shared->earlyCheck = std::move(check);
}

void HttpServer::setPeerCheck(std::function<bool(std::uint16_t, std::uint16_t)> check) {
  impl_->shared->peerCheck = std::move(check);
}

HttpServer::~HttpServer() {
  closeNow();
}

Status HttpServer::serve() {
  impl_->accept();
  for (;;) {
    try {
      impl_->ioc->run();
      break;
    } catch (...) {
      // A handler of ours threw on the I/O thread; keep serving the others.
    }
  }
  // Let every cancelled operation run its completion so sessions release the server.
  impl_->ioc->restart();
  asio::post(*impl_->ioc, [weak = std::weak_ptr<Impl>(impl_)] {
    if (auto impl = weak.lock()) impl->closeAll();
  });
  try {
    impl_->ioc->poll();
  } catch (...) {
  }
  // Waiting jobs hold their sessions; running ones finish on their threads.
  impl_->shared->work.stop();
  impl_->shared->slow.stop();
  auto& shared = *impl_->shared;
  std::lock_guard lock(shared.mu);
  shared.ended = true;
  shared.changed.notify_all();
  return shared.result;
}

// Call it from a thread other than the one in serve(). It waits up to `grace` for the sessions to
// go, then stops the context and allows one more second for serve() to return: a grace of 3 s
// means at most about 4 s.
Status HttpServer::shutdown(std::chrono::milliseconds grace) {
  const auto deadline = Clock::now() + grace;
  // Posted work holds the server only weakly: a stopped context keeps what was posted
  // to it, and a strong hold there would never be let go.
  asio::post(*impl_->ioc, [weak = std::weak_ptr<Impl>(impl_)] {
    if (auto impl = weak.lock()) impl->beginShutdown();
  });
  auto& shared = *impl_->shared;
  std::unique_lock lock(shared.mu);
  bool drained =
      shared.changed.wait_until(lock, deadline, [&] { return shared.open == 0 || shared.ended; });
  lock.unlock();
  impl_->ioc->stop();
  lock.lock();
  shared.changed.wait_for(lock, std::chrono::seconds(1), [&] { return shared.ended; });
  if (!drained) return Status::error("서버를 제시간에 종료하지 못했습니다 (3초 초과)");
  return Status::ok();
}

// The stop may win the race against the posted closeAll(); serve() posts its own after restarting
// the context, so the sessions are closed either way. A repeated call after serve() has ended does
// not wait, as `ended` stays set. If serve() never ran, the wait lasts its full second.
void HttpServer::closeNow() {
  asio::post(*impl_->ioc, [weak = std::weak_ptr<Impl>(impl_)] {
    if (auto impl = weak.lock()) impl->closeAll();
  });
  impl_->ioc->stop();
  auto& shared = *impl_->shared;
  std::unique_lock lock(shared.mu);
  shared.changed.wait_for(lock, std::chrono::seconds(1), [&] { return shared.ended; });
}

// Looks synchronous to the caller but uses asynchronous operations on a private context, because
// the deadline of a tcp_stream applies only to those. A body longer than maxBodyBytes is cut there
// and still counts as success.
Status loopbackRequest(std::uint16_t port, const std::string& method, const std::string& path,
                       const HeaderMap& headers, std::chrono::milliseconds timeout,
                       std::size_t maxBodyBytes, LoopbackAnswer* out) {
  asio::io_context ioc(1);
  beast::tcp_stream stream(ioc);
  beast::error_code ec;
  // One deadline for the whole exchange: connect, write and read share it.
  stream.expires_after(timeout);
  // Starts one operation and runs the context until it completes. A finished run() leaves the
  // context stopped, so the restart is needed before the next step.
  auto runOne = [&](auto start) {
    ec = {};
    start();
    ioc.run();
    ioc.restart();
  };
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  runOne([&] { stream.async_connect(endpoint, [&](beast::error_code e) { ec = e; }); });
  if (ec) return Status::error("connect 127.0.0.1:" + std::to_string(port) + ": " + ec.message());

  http::request<http::empty_body> request(http::string_to_verb(method), path, 11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  // set replaces an earlier value, so a Host given by the caller wins over the default above.
  for (const auto& [name, value] : headers.fields()) request.set(name, value);
  if (request.method() == http::verb::post) request.content_length(0);
  request.keep_alive(false);
  runOne([&] { http::async_write(stream, request, [&](beast::error_code e, std::size_t) { ec = e; }); });
  if (ec) return Status::error("write: " + ec.message());

  beast::flat_buffer buffer;
  // With buffer_body the caller supplies the memory piece by piece, which lets the loop below stop
  // at maxBodyBytes.
  http::response_parser<http::buffer_body> parser;
  // The loop does the limiting. The parser's own limit would turn a large Content-Length into an
  // error instead of a shortened body.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  runOne([&] {
    http::async_read_header(stream, buffer, parser, [&](beast::error_code e, std::size_t) { ec = e; });
  });
  if (ec) return Status::error("read: " + ec.message());
  out->status = static_cast<int>(parser.get().result_int());
  out->body.clear();
  char chunk[1024];
  while (!parser.is_done() && out->body.size() < maxBodyBytes) {
    auto& body = parser.get().body();
    // With maxBodyBytes at 1500 the first round asks for 1024 bytes and the second for 476. At 0
    // the loop never runs and only the header is read.
    const std::size_t want = std::min(sizeof chunk, maxBodyBytes - out->body.size());
    body.data = chunk;
    body.size = want;
    runOne([&] {
      http::async_read(stream, buffer, parser, [&](beast::error_code e, std::size_t) { ec = e; });
    });
    // After the read body.size holds the space left over, so 1024 wanted with 1000 left means 24
    // bytes arrived. They are appended before the error check, which keeps what came in ahead of a
    // failure.
    out->body.append(chunk, want - body.size);
    // Only says that the chunk is full, so the next round offers it again.
    if (ec == http::error::need_buffer) continue;
    if (ec) return Status::error("read: " + ec.message());
  }
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  return Status::ok();
}
