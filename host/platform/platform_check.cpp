// Checks of the platform layer that both halves must pass: the same program runs
// natively on Linux (CTest) and, built for Windows, under Wine. It has no test library
// because none is built for MinGW; each check prints what failed and the program ends
// with code 1 when anything did.
//
// The program starts itself as a child for the process checks: "--child-args" compares
// the arguments it received with the table below, "--child-exit N" ends with code N.
#include "platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../http.h"
#include "../server.h"

#ifdef _WIN32
#include "windows_system.h"
#include <aclapi.h>
#include <shellapi.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

int failures = 0;

void check(bool ok, const std::string& what, int line) {
  if (ok) return;
  ++failures;
  std::fprintf(stderr, "platform_check.cpp:%d: FAILED: %s\n", line, what.c_str());
}
#define CHECK(cond) check((cond), #cond, __LINE__)
#define CHECK_EQ(a, b) check((a) == (b), #a " == " #b " (got \"" + std::string(a) + "\")", __LINE__)

// Arguments that a naive command line would split, join or unescape.
const std::vector<std::string> kAwkwardArgs = {
    "",
    "two words",
    "say \"hi\"",
    "ends with a backslash\\",
    "C:\\Program Files\\",
    "back\\\\slashes\\\\\"quote",
    "\t leading tab",
    "김철수 요양보호사",
    "%PATH% $HOME `id`",
    "a&b|c>d<e^f",
    "--profile=Profile 2",
    "\"",
    "\\\\server\\share\\",
};

constexpr const char* kEnvName = "PLATFORM_CHECK_한글";
constexpr const char* kEnvValue = "모란결 요양센터 C:\\사용자\\김철수";

// --- What the check needs of the system itself, apart from the layer under test -------

#ifdef _WIN32
// Wine's TCP tables name no owning process (0) for listening and accepted sockets, so a
// listener's owner cannot be told there; a real Windows names it.
bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string utf8(const wchar_t* wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// Set with the system's UTF-16 call and a UTF-16 literal, so that the layer's reading
// is checked against text it did not convert itself.
bool setCheckEnv() {
  return SetEnvironmentVariableW(L"PLATFORM_CHECK_\uD55C\uAE00",
                                 L"\uBAA8\uB780\uACB0 \uC694\uC591\uC13C\uD130 "
                                 L"C:\\\uC0AC\uC6A9\uC790\\\uAE40\uCCA0\uC218") != FALSE;
}

std::string selfPath() {
  wchar_t buffer[32768];
  DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
  return n ? utf8(buffer) : std::string();
}

// The child's arguments as the Windows rules split its command line, in UTF-8.
std::vector<std::string> childArgs(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide && i < count; ++i) args.push_back(utf8(wide[i]));
  if (wide) LocalFree(wide);
  return args;
}

// Owner-only on Windows: every entry of the access list allows, and names the current
// user or the system itself (Wine reports its own list derived from the file's mode,
// always with the system's entry); an inherited list names administrators or users too.
bool ownerOnly(const std::string& path, bool /*folder*/) {
  int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool ok = dacl && dacl->AceCount > 0;
  HANDLE token = nullptr;
  std::vector<unsigned char> user(256);
  DWORD size = 0;
  ok = ok && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
       GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size);
  if (token) CloseHandle(token);
  PSID me = ok ? reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid : nullptr;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID system = nullptr;
  ok = ok && AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system);
  for (DWORD i = 0; ok && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ok = GetAce(dacl, i, &ace) && static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE;
    PSID sid = ok ? reinterpret_cast<PSID>(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart) : nullptr;
    ok = ok && (EqualSid(sid, me) || EqualSid(sid, system));
  }
  if (system) FreeSid(system);
  LocalFree(descriptor);
  return ok;
}
#else
bool setCheckEnv() { return ::setenv(kEnvName, kEnvValue, 1) == 0; }

std::string selfPath() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::vector<std::string> childArgs(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool ownerOnly(const std::string& path, bool folder) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) == (folder ? 0700u : 0600u);
}
#endif

// --- Checks ------------------------------------------------------------------------------

void checkRandom() {
  unsigned char a[32] = {0}, b[32] = {0};
  CHECK(platform::randomBytes(a, sizeof a).isOk());
  CHECK(platform::randomBytes(b, sizeof b).isOk());
  CHECK(std::string(reinterpret_cast<char*>(a), 32) != std::string(reinterpret_cast<char*>(b), 32));
  // Sixteen zero bytes in a row from a working source: about 2^-128.
  CHECK(std::string(reinterpret_cast<char*>(a), 16) != std::string(16, '\0'));
  std::vector<unsigned char> large(1 << 20);
  CHECK(platform::randomBytes(large.data(), large.size()).isOk());
  std::set<unsigned char> seen(large.begin(), large.end());
  CHECK(seen.size() == 256);
}

std::string hex(const std::array<unsigned char, 32>& digest) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : digest) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

void checkSha256() {
  struct Vector {
    std::string input;
    const char* digest;
  };
  const Vector vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string("a\0b", 3),  // a NUL is hashed like any byte
       "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const Vector& v : vectors) {
    std::array<unsigned char, 32> digest{};
    CHECK(platform::sha256(v.input, &digest).isOk());
    CHECK_EQ(hex(digest), v.digest);
  }
}

void checkEnvironment() {
  CHECK(platform::getEnv("PLATFORM_CHECK_NEVER_SET_ANYWHERE").empty());
  CHECK(setCheckEnv());
  CHECK_EQ(platform::getEnv(kEnvName), kEnvValue);
  CHECK(!platform::userConfigDir().empty());
}

void checkFiles(const std::string& root) {
  using platform::joinPath;
  const std::string folder = joinPath(joinPath(root, "요양 김철수"), "사례 2026");
  CHECK(platform::makeDirs(folder).isOk());
  CHECK(platform::makeDirs(folder).isOk());  // an existing folder is fine
  CHECK(platform::isDir(folder));
  CHECK(!platform::isFile(folder));
  CHECK(ownerOnly(folder, true));
  CHECK_EQ(platform::parentDir(joinPath(folder, "x.json")), folder);

  const std::string file = joinPath(folder, "상담일지 초안.json");
  const std::string bytes = std::string("첫 줄\r\n둘째 줄\n") + std::string("\0\x1a\xff", 3);
  CHECK(platform::writeNewFile(file, bytes, /*exclusive=*/true).isOk());
  CHECK(platform::isFile(file));
  CHECK(ownerOnly(file, false));
  std::string read;
  CHECK(platform::readFile(file, &read).isOk());
  CHECK(read == bytes);  // binary: line ends and NUL unchanged

  // An exclusive creation over an existing file fails and leaves it alone.
  CHECK(!platform::writeNewFile(file, "other", /*exclusive=*/true).isOk());
  CHECK(platform::readFile(file, &read).isOk() && read == bytes);
  CHECK(platform::writeNewFile(file, "short", /*exclusive=*/false).isOk());
  CHECK(platform::readFile(file, &read).isOk());
  CHECK_EQ(read, "short");

  // The atomic replace: the target holds the new text, the temporary name is gone.
  const std::string temp = joinPath(folder, ".write-한글");
  CHECK(platform::writeNewFile(temp, "새 내용", /*exclusive=*/true).isOk());
  CHECK(platform::replaceFile(temp, file).isOk());
  CHECK(!platform::isFile(temp));
  CHECK(platform::readFile(file, &read).isOk());
  CHECK_EQ(read, "새 내용");
  CHECK(ownerOnly(file, false));
  CHECK(!platform::replaceFile(temp, file).isOk());  // the source is gone

  bool notFound = false;
  const Status missing = platform::readFile(joinPath(folder, "없음.json"), &read, &notFound);
  CHECK(!missing.isOk() && notFound);
  CHECK(!missing.message().empty());
  notFound = false;
  CHECK(!platform::readFile(joinPath(joinPath(root, "없는 폴더"), "x"), &read, &notFound).isOk());
  CHECK(notFound);
  notFound = true;
  CHECK(!platform::readFile(folder, &read, &notFound).isOk());
  CHECK(!notFound);  // a folder is there, it only cannot be read as a file

  CHECK(platform::makeDirs(joinPath(folder, "초안")).isOk());
  std::vector<platform::DirEntry> entries;
  CHECK(platform::listDir(folder, &entries).isOk());
  std::set<std::pair<std::string, bool>> listed;
  for (const auto& entry : entries) listed.insert({entry.name, entry.isDir});
  CHECK((listed == std::set<std::pair<std::string, bool>>{{"상담일지 초안.json", false},
                                                          {"초안", true}}));
  CHECK(!platform::listDir(joinPath(root, "없는 폴더"), &entries).isOk());
  CHECK(!platform::makeDirs(joinPath(file, "below a file")).isOk());

  CHECK(platform::removeFile(file).isOk());
  CHECK(!platform::isFile(file));
  CHECK(!platform::removeFile(file).isOk());
  CHECK(platform::removeTree(joinPath(root, "요양 김철수")).isOk());
  CHECK(!platform::isDir(folder));
}

void checkProcesses() {
  const std::string self = selfPath();
  CHECK(!self.empty());
  std::vector<std::string> args = {"--child-args"};
  args.insert(args.end(), kAwkwardArgs.begin(), kAwkwardArgs.end());
  platform::Process child;
  CHECK(platform::startProcess(self, args, &child).isOk());
  CHECK(child.running());
  int exitCode = -2;
  CHECK(child.wait(&exitCode).isOk());
  CHECK(exitCode == 0);
  CHECK(!child.running());
  CHECK(!child.wait(&exitCode).isOk());  // waited for already

  for (int code : {0, 1, 42, 200}) {
    platform::Process exits;
    CHECK(platform::startProcess(self, {"--child-exit", std::to_string(code)}, &exits).isOk());
    int got = -2;
    check(exits.wait(&got).isOk() && got == code, "exit code " + std::to_string(code), __LINE__);
  }

  // A child reaped on another thread, as the application window's browser is.
  platform::Process reaped;
  CHECK(platform::startProcess(self, {"--child-exit", "5"}, &reaped).isOk());
  int code = -2;
  Status waited;
  std::thread([&code, &waited, p = std::move(reaped)]() mutable { waited = p.wait(&code); }).join();
  CHECK(waited.isOk() && code == 5);

  platform::Process missing;
  const Status failed =
      platform::startProcess(platform::joinPath(selfPath() + "-없음", "nothing"), {}, &missing);
  CHECK(!failed.isOk() && !failed.message().empty());
  CHECK(!missing.running());
}

// The child side of checkProcesses: 0 when every argument and the inherited variable
// arrived unchanged, 3 otherwise (with what differed on standard error).
int childCompare(const std::vector<std::string>& args) {
  int bad = 0;
  if (args.size() != kAwkwardArgs.size() + 1) {
    std::fprintf(stderr, "child: %zu arguments instead of %zu\n", args.size() - 1,
                 kAwkwardArgs.size());
    return 3;
  }
  for (std::size_t i = 0; i < kAwkwardArgs.size(); ++i) {
    if (args[i + 1] != kAwkwardArgs[i]) {
      std::fprintf(stderr, "child: argument %zu is [%s], not [%s]\n", i, args[i + 1].c_str(),
                   kAwkwardArgs[i].c_str());
      ++bad;
    }
  }
  if (platform::getEnv(kEnvName) != kEnvValue) {
    std::fprintf(stderr, "child: the inherited variable is [%s]\n",
                 platform::getEnv(kEnvName).c_str());
    ++bad;
  }
  return bad ? 3 : 0;
}

// --- HTTP client against the host's own server on a free loopback port ---------------

void checkHttpClient() {
  std::unique_ptr<Listener> listener;
  if (!listenLoopback(0, &listener).isOk()) {
    check(false, "listen on a free loopback port", __LINE__);
    return;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(listener->port());
  HttpServer server(std::move(listener), [](const HttpRequest& request, HttpAnswer& answer) {
    if (request.path == "/echo") {
      answer.body = request.method + " " + request.headers.get("X-Check") + " " + request.body;
    } else if (request.path == "/moved") {
      answer.status = 302;
      answer.headers.set("Location", "/echo");
      answer.body = "moved";
    } else if (request.path == "/large") {
      answer.body = std::string(5000, 'x');
    } else if (request.path == "/slow") {
      std::this_thread::sleep_for(std::chrono::milliseconds(3000));
      answer.body = "late";
    } else {
      answer.status = 500;
      answer.body = "broken";
    }
  });
  std::thread serving([&server] { (void)server.serve(); });

  // What a request came to: an answer, no answer, or a status whose body failed.
  enum class Got { ok, failed, bodyFailed, okWithBodyFailed };
  auto outcome = [](const Status& result, bool bodyFailed, std::string* error) {
    *error = result.message();
    if (result.isOk()) return bodyFailed ? Got::okWithBodyFailed : Got::ok;
    return bodyFailed ? Got::bodyFailed : Got::failed;
  };
  auto call = [&](std::string method, std::string url, std::string* error,
                  platform::HttpsAnswer* answer, std::size_t cap = 1000,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    platform::HttpsCall request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = {{"X-Check", "값 1"}, {"Content-Type", "text/plain"}};
    request.body = request.method == "POST" ? "본문" : "";
    request.timeout = timeout;
    request.maxBodyBytes = cap;
    bool bodyFailed = true;  // the call must set it either way
    const Status result = platform::httpsRequest(request, answer, &bodyFailed);
    return outcome(result, bodyFailed, error);
  };

  platform::HttpsAnswer answer;
  std::string error;
  CHECK(call("POST", base + "/echo", &error, &answer) == Got::ok);
  CHECK(answer.status == 200);
  CHECK_EQ(answer.body, "POST 값 1 본문");
  CHECK(call("GET", base + "/echo?x=1", &error, &answer) == Got::ok);
  CHECK_EQ(answer.body, "GET 값 1 ");
  CHECK(call("GET", base + "/other", &error, &answer) == Got::ok);
  CHECK(answer.status == 500);

  CHECK(call("GET", base + "/moved", &error, &answer) == Got::failed);
  CHECK_EQ(error, "redirect blocked");
  CHECK(call("GET", base + "/large", &error, &answer, 4999) == Got::bodyFailed);
  CHECK_EQ(error, "answer body too large");
  CHECK(call("GET", base + "/large", &error, &answer, 5000) == Got::ok);
  CHECK(answer.body.size() == 5000);

  const auto started = std::chrono::steady_clock::now();
  CHECK(call("GET", base + "/slow", &error, &answer, 1000, std::chrono::milliseconds(700)) ==
        Got::failed);
  CHECK(!error.empty());
  // The limit holds for the whole exchange: well before the 3 s answer.
  CHECK(std::chrono::steady_clock::now() - started < std::chrono::milliseconds(2500));

  struct Refusal {
    const char* method;
    std::string url;
    const char* error;
  };
  const Refusal refusals[] = {
      {"GET", "http://example.org/", "only https is allowed"},
      {"GET", "ftp://127.0.0.1/", "only https is allowed"},
      {"GET", "http://127.0.0.1:80@example.org/", "only https is allowed"},
      {"PUT", base + "/echo", "method not allowed"},
  };
  for (const Refusal& r : refusals) {
    CHECK(call(r.method, r.url, &error, &answer) == Got::failed);
    CHECK_EQ(error, r.error);
  }
  platform::HttpsCall injected;
  injected.method = "GET";
  injected.url = base + "/echo";
  injected.headers = {{"X-Check", "a\r\nX-Other: b"}};
  bool injectedBodyFailed = true;
  const Status injectedResult = platform::httpsRequest(injected, &answer, &injectedBodyFailed);
  CHECK(outcome(injectedResult, injectedBodyFailed, &error) == Got::failed);
  CHECK_EQ(error, "bad header");

  server.closeNow();
  serving.join();
}

// --- Owners of loopback sockets: the host's own connection and listener ---------------

void checkSocketOwners() {
  std::unique_ptr<Listener> listener;
  if (!listenLoopback(0, &listener).isOk()) {
    check(false, "listen on a free loopback port", __LINE__);
    return;
  }
  const std::uint16_t port = listener->port();
  HttpServer server(std::move(listener), [](const HttpRequest&, HttpAnswer& answer) {
    answer.body = "ok";
  });
  // Seen from the server's side as the host sees it: the peer check learns the owner
  // of the client's end of this very connection.
  std::mutex mu;
  int checked = 0;
  bool peerFound = false, peerSame = false;
  std::string peerError;
  server.setPeerCheck([&](std::uint16_t peerPort, std::uint16_t localPort) {
    bool same = false;
    const Status found = platform::loopbackPeerIsOwnUser(peerPort, localPort, &same);
    std::lock_guard<std::mutex> lock(mu);
    ++checked;
    peerFound = found.isOk();
    peerSame = same;
    peerError = found.message();
    return found.isOk() && same;
  });
  std::thread serving([&server] { (void)server.serve(); });

  platform::HttpsCall call;
  call.method = "GET";
  call.url = "http://127.0.0.1:" + std::to_string(port) + "/";
  call.timeout = std::chrono::milliseconds(5000);
  platform::HttpsAnswer answer;
  CHECK(platform::httpsRequest(call, &answer).isOk());
  CHECK_EQ(answer.body, "ok");
  {
    std::lock_guard<std::mutex> lock(mu);
    CHECK(checked == 1);
    check(peerFound, "own connection found: " + peerError, __LINE__);
    CHECK(peerSame);
  }

  bool same = false;
  const Status listening = platform::loopbackListenerIsOwnUser(port, &same);
#ifdef _WIN32
  const bool ownerKnown = !underWine();
#else
  const bool ownerKnown = true;
#endif
  if (ownerKnown) {
    check(listening.isOk(), "own listener found: " + listening.message(), __LINE__);
    CHECK(same);
  } else {
    // Unknown owner: the host must refuse to take it for its own, never guess.
    std::printf("platform checks: the listener's owner is unknown here (Wine); checked that it is refused\n");
    CHECK(!listening.isOk() || !same);
  }
  // Nobody listens on a port that was just let go: no owner, so an error, never "ours".
  server.closeNow();
  serving.join();
  same = true;
  const Status gone = platform::loopbackListenerIsOwnUser(port, &same);
  CHECK(!gone.isOk());
}

}  // namespace

// "--fetch METHOD URL BODYFILE [--data TEXT] [NAME: VALUE]...": one request through the
// layer's client, the status on standard output and the body into BODYFILE. The smoke run
// under Wine asks the host this way, from a program of the same system: Wine's connection
// tables know the owner of such a program's sockets, not of a native one's.
int fetch(const std::vector<std::string>& args) {
  if (args.size() < 4) return 2;
  platform::HttpsCall call;
  call.method = args[1];
  call.url = args[2];
  call.timeout = std::chrono::milliseconds(10'000);
  for (std::size_t i = 4; i < args.size(); ++i) {
    if (args[i] == "--data" && i + 1 < args.size()) {
      call.body = args[++i];
      continue;
    }
    const std::size_t colon = args[i].find(':');
    if (colon == std::string::npos) return 2;
    std::size_t value = colon + 1;
    while (value < args[i].size() && args[i][value] == ' ') ++value;
    call.headers.emplace_back(args[i].substr(0, colon), args[i].substr(value));
  }
  platform::HttpsAnswer answer;
  const Status sent = platform::httpsRequest(call, &answer);
  std::FILE* out = std::fopen(args[3].c_str(), "wb");
  if (out) {
    std::fwrite(answer.body.data(), 1, answer.body.size(), out);
    std::fclose(out);
  }
  std::printf("%03d\n", sent.isOk() ? answer.status : 0);
  return 0;
}

int main(int argc, char** argv) {
  const std::vector<std::string> args = childArgs(argc, argv);
  if (!args.empty() && args[0] == "--fetch") return fetch(args);
  if (!args.empty() && args[0] == "--child-args") return childCompare(args);
  if (args.size() == 2 && args[0] == "--child-exit") return std::atoi(args[1].c_str());

  unsigned char suffix[6];
  if (!platform::randomBytes(suffix, sizeof suffix).isOk()) return 1;
  std::string root = "platform-check-";
  for (unsigned char c : suffix) root += "0123456789abcdef"[c & 15];

  checkRandom();
  checkSha256();
  checkEnvironment();
  checkFiles(root);
  (void)platform::removeTree(root);
  checkProcesses();
  checkHttpClient();
  checkSocketOwners();

  if (failures) {
    std::fprintf(stderr, "platform checks: %d failed\n", failures);
    return 1;
  }
  std::printf("platform checks: all passed\n");
  return 0;
}
