// The case exchange: its guard, the splitting of paths below /api/care-mcp/cases/ and
// the routes and tools behind it, with any method, headers, path and body.
#include <cstdint>

#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzWorld& world = FuzzWorld::get();
  world.tick();
  FuzzInput in(data, size);
  const HttpRequest request = fuzzRequest(in, "X-Marigold-MCP-Token", world.token());
  HttpAnswer answer;
  world.exchange()(request, answer);

  const bool rightHost = request.headers.get("Host") == "127.0.0.1:43176";
  const bool token = request.headers.get("X-Marigold-MCP-Token") == world.token();
  const bool app = request.headers.has("Origin")
                       ? request.headers.get("Origin") == "http://127.0.0.1:43176"
                       : request.headers.get("Referer").rfind("http://127.0.0.1:43176/", 0) == 0;
  if (!rightHost) FUZZ_CHECK(answer.status == 403 && answer.body == "Host not allowed\n");
  if (rightHost && !token && (request.path == "/api/care-mcp/tool" || !app)) {
    FUZZ_CHECK(answer.status == 403);
  }
  FUZZ_CHECK(answer.status == 200 || answer.status == 201 || answer.status == 400 ||
             answer.status == 403 || answer.status == 404);
  FUZZ_CHECK(world.mayEcho(request, world.token()) ||
             answer.body.find(world.token()) == std::string::npos);
  FUZZ_CHECK(fuzzAnswerReadable(answer));
  return 0;
}
