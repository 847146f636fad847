// The case exchange alone, served on a free loopback port, for the tool extension's
// tests: they start it with the data folder as its argument, read the port from its
// first line of output, and end it by closing its standard input. It carries the
// session-03 lanes' tools, and their browser routes at their bridge path but without
// the bridge's checks, so that a test can queue a case as the web app would. Unlike the
// host it needs no fixed port, so these tests can run beside the host's own process
// tests.
// Test-only; never shipped.
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "case_exchange.h"
#include "case_store.h"
#include "server.h"
#include "session03.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: care-mcp-test-server DATA_FOLDER\n";
    return 2;
  }
  std::shared_ptr<CareStore> store;
  if (Status made = newCareStore(argv[1], &store); !made) {
    std::cerr << made.message() << "\n";
    return 1;
  }
  std::unique_ptr<Listener> listener;
  if (Status listening = listenLoopback(0, &listener); !listening) {
    std::cerr << listening.message() << "\n";
    return 1;
  }
  const std::uint16_t port = listener->port();
  auto receiver = std::make_shared<Session03Receiver>();
  const Handler exchange = newCaseExchange(store, session03Tools(receiver));
  const Handler lanes = newSession03BrowserRoutes(store, receiver);
  HttpServer server(std::move(listener), [exchange, lanes](const HttpRequest& request,
                                                           HttpAnswer& answer) {
    if (request.path.rfind("/api/care-mcp/", 0) == 0) {
      exchange(request, answer);
    } else if (request.path.rfind("/browser-bridge/session03/", 0) == 0) {
      lanes(request, answer);
    } else {
      plainText(answer, 404, "404 page not found");
    }
  });
  Status served;
  std::thread serving([&] { served = server.serve(); });
  std::cout << port << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
  }
  const Status stopped = server.shutdown(std::chrono::seconds(2));
  serving.join();
  if (!served) std::cerr << served.message() << "\n";
  return served.isOk() && stopped.isOk() ? 0 : 1;
}
