// POSIX side of the platform's HTTPS client (libcurl) and SHA-256 (OpenSSL).
#include "platform.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <memory>

namespace platform {
namespace {

// curl_global_init is not thread-safe itself; a function-local static runs it exactly
// once, whichever request thread comes first.
bool curlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct Sink {
  std::string* body;
  std::size_t cap;
  bool overflow = false;
};

// The cap is enforced here: CURLOPT_MAXFILESIZE ignores bodies of unknown length.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  if (sink->body->size() + n > sink->cap) {
    sink->overflow = true;
    return 0;  // any short count makes curl abort the transfer
  }
  sink->body->append(data, n);
  return n;
}

bool headerSafe(const std::string& text) {
  return text.find_first_of("\r\n") == std::string::npos && text.find('\0') == std::string::npos;
}

struct EasyFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

Status httpsRequest(const HttpsCall& call, HttpsAnswer* out, bool* bodyFailed) {
  if (bodyFailed) *bodyFailed = false;
  auto fail = [](std::string text) { return Status::error(std::move(text)); };
  auto failBody = [bodyFailed](std::string text) {
    if (bodyFailed) *bodyFailed = true;
    return Status::error(std::move(text));
  };
  if (!curlReady()) return fail("curl_global_init failed");
  const bool plain = isLoopbackHttpUrl(call.url);
  if (!plain && call.url.rfind("https://", 0) != 0) return fail("only https is allowed");
  if (call.method != "GET" && call.method != "POST") return fail("method not allowed");

  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (!easy) return fail("curl_easy_init failed");
  CURL* h = easy.get();

  // Freed when the call returns, whichever way it ends.
  struct Headers {
    curl_slist* list = nullptr;
    ~Headers() { curl_slist_free_all(list); }
    bool add(const std::string& line) {
      curl_slist* grown = curl_slist_append(list, line.c_str());
      if (grown) list = grown;
      return grown != nullptr;
    }
  } headers;
  for (const auto& [name, value] : call.headers) {
    if (name.empty() || !headerSafe(name) || !headerSafe(value)) return fail("bad header");
    if (!headers.add(name + ": " + value)) return fail("out of memory");
  }
  // No "Expect: 100-continue" round trip before large bodies.
  if (!headers.add("Expect:")) return fail("out of memory");

  std::string body;
  Sink sink{&body, call.maxBodyBytes};
  char errorText[CURL_ERROR_SIZE] = {0};
  const long timeoutMs = static_cast<long>(call.timeout.count());

  curl_easy_setopt(h, CURLOPT_URL, call.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, plain ? "http" : "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // signals and threads do not mix
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  if (call.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, call.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // A redirect is refused whatever its body, before the body's own troubles count.
  if (status >= 300 && status < 400) return fail("redirect blocked");
  if (sink.overflow) return failBody("answer body too large");
  if (code == CURLE_PARTIAL_FILE && status > 0) return failBody("answer body incomplete");
  if (code != CURLE_OK) return fail(errorText[0] ? errorText : curl_easy_strerror(code));
  out->status = static_cast<int>(status);
  out->body = std::move(body);
  return Status::ok();
}

Status sha256(std::string_view data, std::array<unsigned char, 32>* out) {
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), out->data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != out->size()) {
    return Status::error("SHA-256 failed");
  }
  return Status::ok();
}

}  // namespace platform
