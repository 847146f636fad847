// The only part of the host that knows the operating system. posix.cpp implements it
// for Linux (development, CI), win32.cpp for Windows (the users' platform); nothing
// else in the host includes a system header of either. Paths are UTF-8 text.
// Every call that can fail answers with a Status carrying the platform's text; where a
// caller must tell one failure from another (a missing file, a broken answer body), an
// optional flag says which it was.
// Thread-safety: every function may be called from any thread.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../status.h"

namespace platform {

// The variable's value, or "" when it is unset.
std::string getEnv(const char* name);

// The user's usual per-user application-data folder (Windows: the local application
// data folder; POSIX: $XDG_CONFIG_HOME, else $HOME/.config). "" when none is known.
std::string userConfigDir();

// Joins two path pieces with the platform's separator.
std::string joinPath(const std::string& base, const std::string& name);

// The folder part of a path (everything before its last separator); "" when the path
// names no folder.
std::string parentDir(const std::string& path);

// Creates the folder and any missing parents, owner-only (0700) where supported.
Status makeDirs(const std::string& path);

// Reads a whole file. `notFound` (when given) is set to whether a failure was that the
// file or its folder does not exist, which callers often answer by creating it.
Status readFile(const std::string& path, std::string* out, bool* notFound = nullptr);

// Creates a new file owner-only (0600) and writes `data`. With `exclusive` the call
// fails when the file exists already; otherwise an existing file is truncated.
Status writeNewFile(const std::string& path, const std::string& data, bool exclusive);

// Narrows an existing file to owner read and write (0600) where supported.
Status setOwnerOnly(const std::string& path);

// Renames `from` to `to`, replacing an existing `to` in one step (the commit point of
// every atomic write).
Status replaceFile(const std::string& from, const std::string& to);

// Renames a file or folder to a name that is not in use (a folder's contents move with
// it in one step).
Status movePath(const std::string& from, const std::string& to);

Status removeFile(const std::string& path);
// Removes a folder and everything below it.
Status removeTree(const std::string& path);

struct DirEntry {
  std::string name;
  // Seen without following a link: a link to a folder is neither.
  bool isDir = false;
  bool isFile = false;  // a regular file
};
// The entries of a folder ("." and ".." left out). Unreadable folders give an error.
Status listDir(const std::string& path, std::vector<DirEntry>* out);

bool isDir(const std::string& path);
bool isFile(const std::string& path);

// --- What the data folder may hold -------------------------------------------------------
// The data folder is reachable by this account alone once the host started; what another
// account put there before (its own files, links to elsewhere, a FIFO that would block a
// reader) is refused or left out, never followed. readFile and writeNewFile never follow
// a link at the end of their path and open regular files only.

// What a path is, seen without following a link (Windows: a reparse point) at its end.
// `other` is a link, a FIFO, a device, a socket or anything else that is no plain file
// or folder.
enum class EntryKind { missing, file, dir, other };
EntryKind entryKind(const std::string& path);

// Whether the path is a file or folder (as `kind` says) of the account the host runs
// as: never a link, never another account's.
bool isOwnEntry(const std::string& path, EntryKind kind);

// Makes an existing file or folder of this account owner-only (POSIX: 0600 or 0700;
// Windows: the protected owner-only access list). Fails, with `foreign` set, when it is
// another account's or is no plain file or folder; a missing path fails with `foreign`
// unset.
Status keepPrivate(const std::string& path, bool* foreign = nullptr);

// Fills `out` with `size` bytes of the cryptographic random source.
Status randomBytes(void* out, std::size_t size);

// A started child process; `wait` blocks until it ends.
class Process {
 public:
  Process() = default;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  bool running() const { return handle_ != 0; }
  // Waits for the end of the process and gives its exit code. Fails when no process is
  // held (never started, or waited for already) or its exit code cannot be learnt
  // (POSIX: it ended by a signal).
  Status wait(int* exitCode);

 private:
  friend Status startProcess(const std::string&, const std::vector<std::string>&, Process*);
  std::intptr_t handle_ = 0;
};

// Starts `program` with `args` (not counting the program itself). No shell is involved:
// each argument reaches the child as one argument, whatever characters it holds.
Status startProcess(const std::string& program, const std::vector<std::string>& args,
                    Process* out);

// The fatal-error message box: modal, no owner, OK button with the error icon.
// POSIX has no such box: the caption and text go to standard error. It reports no
// failure: it is the last way out, and there is nobody left to tell.
void showErrorBox(const std::string& caption, const std::string& text);

}  // namespace platform

namespace platform {
// Socket options of the host's listening socket, set before it binds: the port must be
// re-bindable at once after an older instance quit (its closed connections may linger),
// yet never shareable with another listener.
Status prepareListenSocket(std::intptr_t nativeSocket);

// Whether the loopback connection from 127.0.0.1:`peerPort` to 127.0.0.1:`localPort`
// (one the host accepted, seen from the peer's end) belongs to the account the host
// runs as. Fails when the connection's owner cannot be learnt (callers refuse then).
// One look at the system's connection table per call.
Status loopbackPeerIsOwnUser(std::uint16_t peerPort, std::uint16_t localPort, bool* same);

// The same for whatever listens on 127.0.0.1:`port` (or on every address there):
// whether each such listener is this account's. Fails when none is found or an owner
// cannot be learnt.
Status loopbackListenerIsOwnUser(std::uint16_t port, bool* same);

// Keeps a socket out of child processes (the browser the host starts must never hold
// the host's port or a client's connection).
Status keepFromChildren(std::intptr_t nativeSocket);
}  // namespace platform

namespace platform {
// --- HTTPS client (the model API) --------------------------------------------------------
// One request, no retry, no redirect: any 3xx answer fails the request with "redirect
// blocked". Only https is spoken, except plain http to a loopback address (the tests'
// fake service). `timeout` bounds the whole exchange, from resolving the name to the
// last body byte; `maxBodyBytes` bounds the answer body, whatever length it announces.
struct HttpsCall {
  std::string method;  // "GET" or "POST"
  std::string url;     // absolute
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds timeout{120'000};
  std::size_t maxBodyBytes = 600'000;
};

struct HttpsAnswer {
  int status = 0;
  std::string body;
};

// Succeeds when an answer arrived whole (any status but 3xx). A failure's text never
// contains a header value of the request. `bodyFailed` (when given) tells the two
// failures apart: true when a status arrived but its body was longer than the cap or
// broke off; false when no answer came (address, connection, time-out, refused
// redirect).
Status httpsRequest(const HttpsCall& call, HttpsAnswer* out, bool* bodyFailed = nullptr);

// Whether `url` is plain http to 127.0.0.1 or [::1], with or without a port: the only
// plain-http addresses the client speaks to. The whole authority is tested, so that
// "http://127.0.0.1:80@elsewhere/" (a user name and password before another host) is
// not taken for loopback.
inline bool isLoopbackHttpUrl(std::string_view url) {
  constexpr std::string_view scheme = "http://";
  if (url.substr(0, scheme.size()) != scheme) return false;
  std::string_view authority = url.substr(scheme.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  for (std::string_view host : {std::string_view("127.0.0.1"), std::string_view("[::1]")}) {
    if (authority.substr(0, host.size()) != host) continue;
    std::string_view port = authority.substr(host.size());
    if (port.empty()) return true;
    if (port[0] != ':' || port.size() < 2 || port.size() > 6) return false;
    for (char c : port.substr(1)) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  }
  return false;
}

// --- SHA-256 ------------------------------------------------------------------------------
// The 32-byte digest of `data`. Fails only when the platform's provider fails.
Status sha256(std::string_view data, std::array<unsigned char, 32>* out);
}  // namespace platform

namespace platform {
// --- Google Chrome ------------------------------------------------------------------------
// Where Google Chrome usually lives for this user: the program paths to try, in order,
// and the user-data folder that holds its profiles and `Local State` ("" when unknown).
// Only Google Chrome is named: the application window must open over the profile that
// already holds the center's data, which no other browser can reach.
struct ChromePlaces {
  std::vector<std::string> programs;
  std::string userData;
};
ChromePlaces chromePlaces();
}  // namespace platform
