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

extern char** environ;

namespace platform {
namespace {

Status systemError(const std::string& what, int code) {
  return Status::error(what + ": " + std::strerror(code));
}

}  // namespace

std::string getEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string userConfigDir() {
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
  if (last == 0) return "/";
  return path.substr(0, last);
}

Status makeDirs(const std::string& path) {
  if (path.empty()) return Status::error("폴더 경로가 비어 있습니다");
  std::string partial;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    pos = next + 1;
    if (partial.empty()) continue;  // leading "/"
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return systemError("mkdir " + partial, errno);
    }
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return systemError("stat " + path, errno);
  if (!S_ISDIR(st.st_mode)) return Status::error("mkdir " + path + ": not a directory");
  return Status::ok();
}

Status readFile(const std::string& path, std::string* out, bool* notFound) {
  if (notFound) *notFound = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int code = errno;
    if (notFound) *notFound = code == ENOENT;
    return systemError("open " + path, code);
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
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return systemError("open " + path, errno);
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

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return systemError("remove " + path, errno);
  return Status::ok();
}

Status removeTree(const std::string& path) {
  std::error_code ec;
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
    out->push_back({entry.path().filename().string(), entry.is_directory(typeError)});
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

Status randomBytes(void* out, std::size_t size) {
  if (RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(size)) != 1) {
    return Status::error("난수를 만들지 못했습니다");
  }
  return Status::ok();
}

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
  for (auto& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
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

#include <sys/socket.h>

namespace platform {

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
