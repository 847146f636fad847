// The executable's entry: run the host, show a fatal error in the message box.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "main.h"
#include "message_windows.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Status result = run(args);
  int code = 0;
  if (!result) {
    showError(std::string(kErrorCaption) + "\n\n" + result.message());
    code = 1;
  }
  std::fflush(nullptr);
  // Handler threads of a request that outlived the shut-down may still run; leave
  // without tearing down objects under their feet.
  std::_Exit(code);
}
