// Windows side of the platform's HTTPS client (WinHTTP) and SHA-256 (BCrypt). WinHTTP
// has neither a whole-request deadline nor a body cap. Its own time limits restart with
// every step (and every read), so they alone would let a trickling answer run on: a
// thread runs each exchange while the caller waits for it until the deadline (below).
// The body is counted as it is read. The fixed error texts are those of the POSIX client.
#include "windows_system.h"
#include <bcrypt.h>
#include <winhttp.h>

#include "platform.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

std::wstring widenText(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

class Handle {
 public:
  explicit Handle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_) WinHttpCloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

// What the caller and the thread that runs the exchange share. The caller waits until
// the deadline and, when that passes first, answers "time-out" at once. The thread is
// left to end by itself: each of its steps is bounded by the time that was left (its
// WinHTTP limits), and it stops at its next step once the deadline has passed. It
// alone ever closes its handles: a handle closed from outside could be reused by
// another request before the thread's next call on it.
struct Exchange {
  std::mutex mu;
  std::condition_variable finished;
  bool done = false;
  Status result;
  bool bodyFailed = false;
  HttpsAnswer answer;
};

std::string winhttpError(const char* step, DWORD code = GetLastError()) {
  if (code == ERROR_WINHTTP_TIMEOUT) return std::string(step) + ": time-out";
  return std::string(step) + ": WinHTTP error " + std::to_string(code);
}

bool headerSafe(const std::string& text) {
  return text.find_first_of("\r\n") == std::string::npos && text.find('\0') == std::string::npos;
}

// What is refused from the call alone. Answered before the exchange's thread starts, so a
// refusal never waits on a thread that a loaded machine is slow to run.
Status refusal(const HttpsCall& call) {
  if (!isLoopbackHttpUrl(call.url) && call.url.rfind("https://", 0) != 0) {
    return Status::error("only https is allowed");
  }
  if (call.method != "GET" && call.method != "POST") return Status::error("method not allowed");
  for (const auto& [name, value] : call.headers) {
    if (name.empty() || !headerSafe(name) || !headerSafe(value)) {
      return Status::error("bad header");
    }
  }
  return Status::ok();
}

// One exchange as httpsRequest answers it; `bodyFailed` is always set.
Status exchange(const HttpsCall& call, Clock::time_point deadline, HttpsAnswer* out,
                bool* bodyFailed) {
  *bodyFailed = false;
  auto fail = [](std::string text) { return Status::error(std::move(text)); };
  // The time left as a step's limit; false once the deadline has passed.
  auto limitSteps = [&](HINTERNET handle) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    const int ms = static_cast<int>(std::min<long long>(left, 0x7fffffff));
    return WinHttpSetTimeouts(handle, ms, ms, ms, ms) != FALSE;
  };

  const bool plain = isLoopbackHttpUrl(call.url);

  std::wstring url = widenText(call.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    return fail(winhttpError("address"));
  }
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  if (!secure && !(plain && parts.nScheme == INTERNET_SCHEME_HTTP)) {
    return fail("only https is allowed");
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo) target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  Handle session(WinHttpOpen(L"marigold-host", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return fail(winhttpError("session"));
  if (!limitSteps(session.get())) return fail("time-out");
  Handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return fail(winhttpError("connect"));
  const std::wstring method = widenText(call.method);
  Handle request(WinHttpOpenRequest(connection.get(), method.c_str(), target.c_str(), nullptr,
                                    WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                    secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return fail(winhttpError("request"));
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never)) {
    return fail(winhttpError("redirect policy"));
  }
  for (const auto& [name, value] : call.headers) {
    const std::wstring line = widenText(name + ": " + value);
    if (!WinHttpAddRequestHeaders(request.get(), line.c_str(), static_cast<DWORD>(line.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return fail(winhttpError("header"));
    }
  }

  // A step cut short by its limit failed by the deadline.
  auto stepFailed = [&](const char* step) {
    const DWORD code = GetLastError();
    return fail(code == ERROR_WINHTTP_TIMEOUT ? std::string("time-out") : winhttpError(step, code));
  };
  if (!limitSteps(request.get())) return fail("time-out");
  const DWORD size = static_cast<DWORD>(call.body.size());
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          size ? const_cast<char*>(call.body.data()) : WINHTTP_NO_REQUEST_DATA,
                          size, size, 0)) {
    return stepFailed("send");
  }
  if (!limitSteps(request.get())) return fail("time-out");
  if (!WinHttpReceiveResponse(request.get(), nullptr)) return stepFailed("receive");

  DWORD status = 0;
  DWORD statusSize = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize,
                           WINHTTP_NO_HEADER_INDEX)) {
    return stepFailed("status");
  }
  if (status >= 300 && status < 400) return fail("redirect blocked");

  // Like the POSIX client: the deadline passing fails the whole request, a body that
  // breaks off fails only the body.
  auto failBody = [&](const char* text) {
    if (GetLastError() == ERROR_WINHTTP_TIMEOUT) return fail("time-out");
    *bodyFailed = true;
    return Status::error(text);
  };
  std::string body;
  for (;;) {
    if (!limitSteps(request.get())) return fail("time-out");
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request.get(), &available)) {
      return failBody("answer body incomplete");
    }
    if (available == 0) break;
    if (body.size() + available > call.maxBodyBytes) {
      *bodyFailed = true;
      return Status::error("answer body too large");
    }
    const std::size_t at = body.size();
    body.resize(at + available);
    DWORD read = 0;
    if (!WinHttpReadData(request.get(), body.data() + at, available, &read)) {
      return failBody("answer body incomplete");
    }
    body.resize(at + read);
    if (read == 0) break;
  }
  out->status = static_cast<int>(status);
  out->body = std::move(body);
  return Status::ok();
}

}  // namespace

Status httpsRequest(const HttpsCall& call, HttpsAnswer* out, bool* bodyFailed) {
  if (bodyFailed) *bodyFailed = false;
  if (Status refused = refusal(call); !refused) return refused;
  const auto deadline = Clock::now() + call.timeout;
  auto shared = std::make_shared<Exchange>();
  try {
    std::thread([shared, call, deadline] {
      HttpsAnswer answer;
      bool brokenBody = false;
      Status result = exchange(call, deadline, &answer, &brokenBody);
      std::lock_guard<std::mutex> lock(shared->mu);
      shared->result = std::move(result);
      shared->bodyFailed = brokenBody;
      shared->answer = std::move(answer);
      shared->done = true;
      shared->finished.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return Status::error("no thread for the request");
  }
  std::unique_lock<std::mutex> lock(shared->mu);
  if (!shared->finished.wait_until(lock, deadline, [&] { return shared->done; })) {
    return Status::error("time-out");
  }
  if (shared->result) {
    *out = std::move(shared->answer);
  } else if (bodyFailed) {
    *bodyFailed = shared->bodyFailed;
  }
  return shared->result;
}

Status sha256(std::string_view data, std::array<unsigned char, 32>* out) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    return Status::error("SHA-256 failed");
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool done = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  // BCryptHashData takes a ULONG length: long inputs go in slices.
  std::size_t at = 0;
  while (done && at < data.size()) {
    const ULONG n = static_cast<ULONG>(std::min<std::size_t>(data.size() - at, 1u << 30));
    done = BCRYPT_SUCCESS(BCryptHashData(
        hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + at)), n, 0));
    at += n;
  }
  if (done) {
    done = BCRYPT_SUCCESS(BCryptFinishHash(hash, out->data(), static_cast<ULONG>(out->size()), 0));
  }
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return done ? Status::ok() : Status::error("SHA-256 failed");
}

}  // namespace platform
