// POSIX implementation of the platform layer (Linux for development and CI).
#include "platform.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <openssl/rand.h>

#include "tcp_table.h"

// Implements the platform calls on plain POSIX system calls, with std::filesystem for walking
// folders and OpenSSL for random bytes. Most calls keep no state and report failures as a Status
// holding the step, its subject and the system's text. An atomic file write takes two calls:
// writeNewFile puts synced bytes under a temporary name, then replaceFile renames it over the
// target. A child's pid lives in its Process from startProcess until wait collects it. Descriptors
// opened here are close-on-exec, so started children do not inherit them.
extern char** environ;

namespace platform {
namespace {

// Takes the code as an argument instead of reading errno, since cleanup such as close may change
// errno first and posix_spawn returns its error directly.
Status systemError(const std::string& what, int code) {
  return Status::error(what + ": " + std::strerror(code));
}

}  // namespace

std::string getEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string userConfigDir() {
  // getEnv gives "" for both unset and empty, so an empty XDG_CONFIG_HOME also falls through to
  // HOME.
  std::string xdg = getEnv("XDG_CONFIG_HOME");
  if (!xdg.empty()) return xdg;
  std::string home = getEnv("HOME");
  if (!home.empty()) return home + "/.config";
  return {};
}

std::string joinPath(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

std::string parentDir(const std::string& path) {
  const auto last = path.find_last_of('/');
  if (last == std::string::npos) return {};
  // The root slash is itself the folder: "/x" gives "/", while "a/b" gives "a".
  if (last == 0) return "/";
  return path.substr(0, last);
}

Status makeDirs(const std::string& path) {
  if (path.empty()) return Status::error("폴더 경로가 비어 있습니다");
  std::string partial;
  std::size_t pos = 0;
  // Creates one prefix per round. For "/a/b" the prefixes are "" (skipped), "/a" and "/a/b"; then
  // pos is 5, past the size of 4, and the loop ends.
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    pos = next + 1;
    if (partial.empty()) continue;  // leading "/"
    // EEXIST is accepted so that repeated calls succeed; folders that already exist keep their
    // mode.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return systemError("mkdir " + partial, errno);
    }
  }
  // mkdir also reports EEXIST when a regular file has the name, so only this check proves that the
  // result is a folder.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return systemError("stat " + path, errno);
  if (!S_ISDIR(st.st_mode)) return Status::error("mkdir " + path + ": not a directory");
  return Status::ok();
}

Status readFile(const std::string& path, std::string* out, bool* notFound) {
  if (notFound) *notFound = false;
  // Non-blocking, so that a FIFO put in the file's place answers at once instead of
  // waiting for a writer; refused below like every other file that is not regular.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    int code = errno;
    if (notFound) *notFound = code == ENOENT;
    return systemError("open " + path, code);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::error("open " + path + ": not a regular file");
  }
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      return systemError("read " + path, code);
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  *out = std::move(data);
  return Status::ok();
}

Status writeNewFile(const std::string& path, const std::string& data, bool exclusive) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK |
              (exclusive ? O_EXCL : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return systemError("open " + path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::error("open " + path + ": not a regular file");
  }
  // The creation mode passes through the umask; owner-only is what we need, no less.
  if (::fchmod(fd, 0600) != 0) {
    int code = errno;
    ::close(fd);
    return systemError("chmod " + path, code);
  }
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      return systemError("write " + path, code);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    int code = errno;
    ::close(fd);
    return systemError("sync " + path, code);
  }
  if (::close(fd) != 0) return systemError("close " + path, errno);
  return Status::ok();
}

Status setOwnerOnly(const std::string& path) {
  if (::chmod(path.c_str(), 0600) != 0) return systemError("chmod " + path, errno);
  return Status::ok();
}

Status replaceFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return systemError("rename " + from, errno);
  return Status::ok();
}

Status movePath(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return systemError("rename " + from, errno);
  return Status::ok();
}

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return systemError("remove " + path, errno);
  return Status::ok();
}

Status removeTree(const std::string& path) {
  std::error_code ec;
  // A path that does not exist counts as success here, unlike in removeFile.
  std::filesystem::remove_all(std::filesystem::path(path), ec);
  if (ec) return Status::error("remove " + path + ": " + ec.message());
  return Status::ok();
}

Status listDir(const std::string& path, std::vector<DirEntry>* out) {
  out->clear();
  std::error_code ec;
  std::filesystem::directory_iterator it(std::filesystem::path(path), ec);
  if (ec) return Status::error("open " + path + ": " + ec.message());
  for (const auto& entry : it) {
    std::error_code typeError;
    const auto type = entry.symlink_status(typeError).type();
    out->push_back({entry.path().filename().string(), type == std::filesystem::file_type::directory,
                    type == std::filesystem::file_type::regular});
  }
  return Status::ok();
}

bool isDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

EntryKind entryKind(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? EntryKind::missing : EntryKind::other;
  if (S_ISREG(st.st_mode)) return EntryKind::file;
  if (S_ISDIR(st.st_mode)) return EntryKind::dir;
  return EntryKind::other;
}

bool isOwnEntry(const std::string& path, EntryKind kind) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
  return kind == EntryKind::file ? S_ISREG(st.st_mode) : kind == EntryKind::dir && S_ISDIR(st.st_mode);
}

Status keepPrivate(const std::string& path, bool* foreign) {
  if (foreign) *foreign = false;
  const EntryKind kind = entryKind(path);
  if (kind == EntryKind::missing) return Status::error("open " + path + ": " + std::strerror(ENOENT));
  if (kind == EntryKind::other) {  // never opened: a device may act on an open
    if (foreign) *foreign = true;
    return Status::error(path + ": not a plain file or folder");
  }
  // Opened rather than looked up by name twice, so that the check and the narrowing
  // concern the same file even if the name changed in between.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    const int code = errno;
    if (foreign) *foreign = code == ELOOP;
    return systemError("open " + path, code);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return systemError("stat " + path, code);
  }
  const bool dir = S_ISDIR(st.st_mode);
  if ((!dir && !S_ISREG(st.st_mode)) || st.st_uid != ::geteuid()) {
    ::close(fd);
    if (foreign) *foreign = true;
    return Status::error(path + ": not this account's own file or folder");
  }
  const mode_t wanted = dir ? 0700 : 0600;
  if ((st.st_mode & 07777) != wanted && ::fchmod(fd, wanted) != 0) {
    const int code = errno;
    ::close(fd);
    return systemError("chmod " + path, code);
  }
  ::close(fd);
  return Status::ok();
}

Status randomBytes(void* out, std::size_t size) {
  if (RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(size)) != 1) {
    return Status::error("난수를 만들지 못했습니다");
  }
  return Status::ok();
}

// Clearing the source leaves one owner of the pid, so two objects never wait for the same child.
Process::Process(Process&& other) noexcept : handle_(other.handle_) { other.handle_ = 0; }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    handle_ = other.handle_;
    other.handle_ = 0;
  }
  return *this;
}

Process::~Process() = default;  // a child is never killed by dropping its handle

Status Process::wait(int* exitCode) {
  if (handle_ == 0) return Status::error("wait: no process");
  pid_t pid = static_cast<pid_t>(handle_);
  handle_ = 0;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return systemError("wait", errno);
  }
  if (!WIFEXITED(status)) return Status::error("wait: the process ended without an exit code");
  *exitCode = WEXITSTATUS(status);
  return Status::ok();
}

Status startProcess(const std::string& program, const std::vector<std::string>& args,
                    Process* out) {
  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.push_back(program);
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only after `owned` is complete, because growing the vector could move the
  // strings they point into.
  for (auto& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so `program` must be a path. The child gets the current
  // environment, including variables set at run time.
  int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return systemError("start " + program, rc);
  out->handle_ = static_cast<std::intptr_t>(pid);
  return Status::ok();
}

void showErrorBox(const std::string& /*caption*/, const std::string& text) {
  // The text already opens with the caption; a terminal needs it only once.
  std::cerr << text << std::endl;
}

}  // namespace platform

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace platform {

namespace {

// The owners of the matching rows of both socket tables (IPv6 sockets see IPv4 peers
// as IPv4-mapped addresses). Fails when neither table can be read.
Status tcpOwners(const TcpQuery& query, std::vector<std::uint32_t>* owners) {
  bool readAny = false;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::string text;
    if (!readFile(table, &text)) continue;
    readAny = true;
    tcpTableOwners(text, query, owners);
  }
  if (!readAny) return Status::error("the system's connection table cannot be read");
  return Status::ok();
}

Status allOwnedByUs(const TcpQuery& query, bool* same) {
  std::vector<std::uint32_t> owners;
  if (Status read = tcpOwners(query, &owners); !read) return read;
  if (owners.empty()) return Status::error("the socket's owner was not found");
  *same = true;
  for (std::uint32_t owner : owners) *same = *same && owner == ::geteuid();
  return Status::ok();
}

}  // namespace

namespace {

enum class Lookup { found, notFound, failed };

// The kernel's socket diagnostics, asked for the one connection by its two ends: a hash
// look-up, where the tables below are a walk over every bucket of the system (about
// 12 ms each, too slow for every accepted connection).
Lookup diagnosticsOwner(std::uint16_t peerPort, std::uint16_t localPort, std::uint32_t* uid) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return Lookup::failed;
  const timeval limit{1, 0};  // the kernel answers at once; this only guards a broken one
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0u;
  message.request.id.idiag_sport = htons(peerPort);
  message.request.id.idiag_dport = htons(localPort);
  message.request.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
  message.request.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  alignas(nlmsghdr) char answer[8192];
  ssize_t got = -1;
  if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof message)) {
    do {
      got = ::recv(fd, answer, sizeof answer, 0);
    } while (got < 0 && errno == EINTR);
  }
  ::close(fd);
  if (got < static_cast<ssize_t>(sizeof(nlmsghdr))) return Lookup::failed;
  const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
  if (!NLMSG_OK(header, static_cast<unsigned>(got))) return Lookup::failed;
  if (header->nlmsg_type == NLMSG_ERROR) {
    const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
    return error->error == -ENOENT ? Lookup::notFound : Lookup::failed;
  }
  if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return Lookup::failed;
  }
  const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
  // A look-up that finds no connection may answer a listener on the peer's port.
  constexpr unsigned char kListen = 10;
  if (found->idiag_state == kListen || ntohs(found->id.idiag_sport) != peerPort ||
      ntohs(found->id.idiag_dport) != localPort) {
    return Lookup::notFound;
  }
  *uid = found->idiag_uid;
  return Lookup::found;
}

}  // namespace

Status loopbackPeerIsOwnUser(std::uint16_t peerPort, std::uint16_t localPort, bool* same) {
  std::uint32_t uid = 0;
  if (diagnosticsOwner(peerPort, localPort, &uid) == Lookup::found) {
    *same = uid == ::geteuid();
    return Status::ok();
  }
  // A peer bound to another loopback address, or a kernel without the diagnostics:
  // the slow, complete answer of the tables.
  return allOwnedByUs({peerPort, localPort}, same);
}

Status loopbackListenerIsOwnUser(std::uint16_t port, bool* same) {
  return allOwnedByUs({port, 0}, same);
}

Status keepFromChildren(std::intptr_t nativeSocket) {
  int fd = static_cast<int>(nativeSocket);
  int flags = ::fcntl(fd, F_GETFD);
  if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) {
    return systemError("fcntl", errno);
  }
  return Status::ok();
}

Status prepareListenSocket(std::intptr_t nativeSocket) {
  // The mark cannot fail on a socket that was just opened; should it, the host still
  // listens rather than not start at all.
  (void)keepFromChildren(nativeSocket);
  // On Linux SO_REUSEADDR only lets us bind over lingering TIME_WAIT connections; a
  // second listener on the same address is still refused.
  int on = 1;
  if (::setsockopt(static_cast<int>(nativeSocket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    return systemError("setsockopt", errno);
  }
  return Status::ok();
}

}  // namespace platform
