// The bridge's handling of any request: the Host, Origin and key checks come before
// every route, the pairing page shows the key only to the host's own origin or the
// address bar, and nothing it answers carries the assistant token.
#include <cstdint>

#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzWorld& world = FuzzWorld::get();
  world.tick();
  FuzzInput in(data, size);
  const HttpRequest request = fuzzRequest(in, kBridgeKeyHeader, world.key());
  HttpAnswer answer;
  world.bridge()(request, answer);

  FUZZ_CHECK(answer.headers.get("Cache-Control") == "no-store");
  FUZZ_CHECK(answer.headers.get("Referrer-Policy") == "no-referrer");
  FUZZ_CHECK(world.mayEcho(request, world.token()) ||
             answer.body.find(world.token()) == std::string::npos);
  FUZZ_CHECK(fuzzAnswerReadable(answer));
  const std::string origin = request.headers.get("Origin");
  if (request.headers.get("Host") != "127.0.0.1:43176") {
    FUZZ_CHECK(answer.status == 403 && answer.body == "Host not allowed\n");
    return 0;
  }
  if (request.path == "/__pair") {
    const bool shown = request.method == "GET" &&
                       (!request.headers.has("Origin") || origin == "http://127.0.0.1:43176");
    FUZZ_CHECK(shown == (answer.body.find(world.key()) != std::string::npos));
    return 0;
  }
  FUZZ_CHECK(world.mayEcho(request, world.key()) ||
             answer.body.find(world.key()) == std::string::npos);
  if (!request.headers.has("Origin") || origin != kHostedAppOrigin) {
    FUZZ_CHECK(answer.status == 403 && !answer.headers.has("Access-Control-Allow-Origin"));
    return 0;
  }
  if (request.method != "OPTIONS" && request.headers.get(kBridgeKeyHeader) != world.key()) {
    FUZZ_CHECK(answer.status == 403);
  }
  return 0;
}
