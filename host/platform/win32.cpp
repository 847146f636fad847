// Windows implementation of the platform layer. Paths and the environment cross the
// system boundary as UTF-16 (a Korean user name lives in every per-user path) and are
// UTF-8 everywhere else in the host.
#include "windows_system.h"
#include <ws2tcpip.h>
#include <aclapi.h>
#include <bcrypt.h>
#include <iphlpapi.h>
#include <shlobj.h>

#include "platform.h"
#include "tcp_table.h"

#include <algorithm>
#include <filesystem>

namespace platform {
namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

std::string lastErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n ? std::wstring(buffer, n) : L"error " + std::to_wstring(code);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  return narrow(text);
}

Status systemError(const std::string& what, DWORD code) {
  return Status::error(what + ": " + lastErrorText(code));
}

// The TOKEN_USER of a process (its account), as the bytes GetTokenInformation gives;
// 0 or the system's error code.
DWORD tokenUserOf(HANDLE process, std::vector<unsigned char>* out) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return GetLastError();
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  out->resize(size);
  const bool got = size && GetTokenInformation(token, TokenUser, out->data(), size, &size);
  const DWORD code = got ? 0 : GetLastError();
  CloseHandle(token);
  return got ? 0 : (code ? code : ERROR_INVALID_DATA);
}

PSID sidOf(std::vector<unsigned char>& tokenUser) {
  return reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid;
}

// Owner-only, as Windows expresses it: a protected access list (nothing inherited from
// the folder above, so a data folder placed in a shared place stays private) with one
// entry, full control for the user the host runs as. A folder passes that entry on to
// what is created in it. Administrators can still take ownership; no access list on
// Windows prevents that.
class OwnerOnly {
 public:
  explicit OwnerOnly(bool folder) {
    code_ = tokenUserOf(GetCurrentProcess(), &user_);
    if (code_) return;
    PSID sid = sidOf(user_);
    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    acl_.resize(aclSize);
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    const DWORD inherit = folder ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      code_ = GetLastError();
      return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    ready_ = true;
  }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  // The error code when the list could not be built, else 0.
  DWORD failure() const { return ready_ ? 0 : (code_ ? code_ : ERROR_INVALID_ACL); }
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
  PACL acl() { return reinterpret_cast<PACL>(acl_.data()); }
  PSID user() { return sidOf(user_); }

 private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  DWORD code_ = 0;
  bool ready_ = false;
};

// Replaces the access list of an existing file or folder by the owner-only one.
DWORD applyOwnerOnly(const std::wstring& path, OwnerOnly& owner) {
  return SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, owner.acl(), nullptr);
}

// A handle of a plain file on a disk: no pipe or device, no link, no folder.
bool isPlainFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
}

bool isDirWide(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Quotes one argument so that the child's command-line parser gives it back unchanged.
std::wstring quoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') quoted.append(backslashes * 2 + 1, L'\\');
    else quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

}  // namespace

std::string getEnv(const char* name) {
  // Read as UTF-16: the narrow environment holds the ANSI code page's form, in which a
  // Korean user name may not survive.
  std::wstring wideName = widen(name);
  DWORD n = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  while (n != 0) {
    std::wstring value(n, L'\0');
    DWORD got = GetEnvironmentVariableW(wideName.c_str(), value.data(), n);
    if (got < n) {  // else the value grew in between: ask again with its new size
      value.resize(got);
      return narrow(value);
    }
    n = got;
  }
  return {};
}

std::string userConfigDir() {
  PWSTR path = nullptr;
  std::string result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path))) {
    result = narrow(path);
  }
  if (path) CoTaskMemFree(path);
  return result;
}

std::string joinPath(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  char last = base.back();
  if (last == '\\' || last == '/') return base + name;
  return base + "\\" + name;
}

std::string parentDir(const std::string& path) {
  const auto last = path.find_last_of("\\/");
  if (last == std::string::npos) return {};
  // The parent of a file in a drive's or the current drive's root keeps its separator.
  if (last == 0 || (last == 2 && path[1] == ':')) return path.substr(0, last + 1);
  return path.substr(0, last);
}

Status makeDirs(const std::string& path) {
  if (path.empty()) return Status::error("폴더 경로가 비어 있습니다");
  OwnerOnly owner(/*folder=*/true);
  if (DWORD code = owner.failure()) return systemError("mkdir " + path, code);
  // Only the folders made here get the owner-only list; existing parents keep theirs.
  const std::filesystem::path full(widen(path));
  std::filesystem::path partial;
  for (const auto& piece : full) {
    partial /= piece;
    if (partial == full.root_name() || partial == full.root_path()) continue;
    const std::wstring& wide = partial.native();
    if (isDirWide(wide)) continue;
    if (!CreateDirectoryW(wide.c_str(), owner.attributes())) {
      DWORD code = GetLastError();
      if (code == ERROR_ALREADY_EXISTS && isDirWide(wide)) continue;  // made meanwhile
      return systemError("mkdir " + narrow(wide), code);
    }
  }
  if (!isDir(path)) return Status::error("mkdir " + path + ": not a directory");
  return Status::ok();
}

Status readFile(const std::string& path, std::string* out, bool* notFound) {
  if (notFound) *notFound = false;
  // The link itself is opened, never what it points to, and refused below with every
  // handle that is no plain file on a disk (a pipe, a device).
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (notFound) *notFound = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    return systemError("open " + path, code);
  }
  if (!isPlainFile(file)) {
    CloseHandle(file);
    return Status::error("open " + path + ": not a regular file");
  }
  std::string data;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      DWORD code = GetLastError();
      CloseHandle(file);
      return systemError("read " + path, code);
    }
    if (got == 0) break;
    data.append(buffer, got);
  }
  CloseHandle(file);
  *out = std::move(data);
  return Status::ok();
}

Status writeNewFile(const std::string& path, const std::string& data, bool exclusive) {
  OwnerOnly owner(/*folder=*/false);
  if (DWORD code = owner.failure()) return systemError("open " + path, code);
  const std::wstring wide = widen(path);
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, owner.attributes(),
                            exclusive ? CREATE_NEW : CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return systemError("open " + path, GetLastError());
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  if (!isPlainFile(file)) {
    CloseHandle(file);
    return Status::error("open " + path + ": not a regular file");
  }
  // A file that existed keeps its old list through the truncation: narrow it, as the
  // POSIX side does with its mode.
  if (existed) {
    if (DWORD code = applyOwnerOnly(wide, owner); code != ERROR_SUCCESS) {
      CloseHandle(file);
      return systemError("chmod " + path, code);
    }
  }
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD wrote = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 20));
    if (!WriteFile(file, data.data() + done, chunk, &wrote, nullptr)) {
      DWORD code = GetLastError();
      CloseHandle(file);
      return systemError("write " + path, code);
    }
    done += wrote;
  }
  if (!FlushFileBuffers(file)) {
    DWORD code = GetLastError();
    CloseHandle(file);
    return systemError("sync " + path, code);
  }
  CloseHandle(file);
  return Status::ok();
}

Status setOwnerOnly(const std::string& path) {
  OwnerOnly owner(/*folder=*/false);
  if (DWORD code = owner.failure()) return systemError("chmod " + path, code);
  if (DWORD code = applyOwnerOnly(widen(path), owner); code != ERROR_SUCCESS) {
    return systemError("chmod " + path, code);
  }
  return Status::ok();
}

Status replaceFile(const std::string& from, const std::string& to) {
  if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return systemError("rename " + from, GetLastError());
  }
  return Status::ok();
}

Status movePath(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING, which folders do not allow.
  if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), 0)) {
    return systemError("rename " + from, GetLastError());
  }
  return Status::ok();
}

Status removeFile(const std::string& path) {
  if (!DeleteFileW(widen(path).c_str())) return systemError("remove " + path, GetLastError());
  return Status::ok();
}

Status removeTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(widen(path)), ec);
  if (ec) return Status::error("remove " + path + ": " + ec.message());
  return Status::ok();
}

Status listDir(const std::string& path, std::vector<DirEntry>* out) {
  out->clear();
  std::error_code ec;
  std::filesystem::directory_iterator it(std::filesystem::path(widen(path)), ec);
  if (ec) return Status::error("open " + path + ": " + ec.message());
  for (const auto& entry : it) {
    std::error_code typeError;
    const auto type = entry.symlink_status(typeError).type();
    const DWORD attributes = GetFileAttributesW(entry.path().c_str());
    const bool reparse = attributes == INVALID_FILE_ATTRIBUTES ||
                         (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    out->push_back({narrow(entry.path().filename().wstring()),
                    !reparse && type == std::filesystem::file_type::directory,
                    !reparse && type == std::filesystem::file_type::regular});
  }
  return Status::ok();
}

bool isDir(const std::string& path) { return isDirWide(widen(path)); }

bool isFile(const std::string& path) {
  DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

EntryKind entryKind(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? EntryKind::missing
                                                                          : EntryKind::other;
  }
  if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return EntryKind::other;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::dir : EntryKind::file;
}

namespace {

// Whether the owner of a file or folder is this account, or the Administrators group
// (which owns what an elevated program of this account made). 0 or the error code.
DWORD ownedByUs(const std::wstring& path, OwnerOnly& owner, bool* ours) {
  PSID fileOwner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                           &fileOwner, nullptr, nullptr, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) return code;
  *ours = fileOwner && (EqualSid(fileOwner, owner.user()) ||
                        IsWellKnownSid(fileOwner, WinBuiltinAdministratorsSid));
  LocalFree(descriptor);
  return 0;
}

}  // namespace

bool isOwnEntry(const std::string& path, EntryKind kind) {
  if (entryKind(path) != kind || kind == EntryKind::missing || kind == EntryKind::other) return false;
  OwnerOnly owner(kind == EntryKind::dir);
  bool ours = false;
  return !owner.failure() && ownedByUs(widen(path), owner, &ours) == 0 && ours;
}

Status keepPrivate(const std::string& path, bool* foreign) {
  if (foreign) *foreign = false;
  const EntryKind kind = entryKind(path);
  if (kind == EntryKind::missing) return systemError("open " + path, ERROR_FILE_NOT_FOUND);
  if (kind == EntryKind::other) {
    if (foreign) *foreign = true;
    return Status::error(path + ": not a plain file or folder");
  }
  OwnerOnly owner(kind == EntryKind::dir);
  if (DWORD code = owner.failure()) return systemError("chmod " + path, code);
  const std::wstring wide = widen(path);
  bool ours = false;
  if (DWORD code = ownedByUs(wide, owner, &ours)) return systemError("owner " + path, code);
  if (!ours) {
    if (foreign) *foreign = true;
    return Status::error(path + ": not this account's own file or folder");
  }
  if (DWORD code = applyOwnerOnly(wide, owner); code != ERROR_SUCCESS) {
    return systemError("chmod " + path, code);
  }
  return Status::ok();
}

Status randomBytes(void* out, std::size_t size) {
  NTSTATUS rc = BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), static_cast<ULONG>(size),
                                BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (rc != 0) return Status::error("난수를 만들지 못했습니다");
  return Status::ok();
}

Process::Process(Process&& other) noexcept : handle_(other.handle_) { other.handle_ = 0; }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    if (handle_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = other.handle_;
    other.handle_ = 0;
  }
  return *this;
}

Process::~Process() {
  if (handle_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

Status Process::wait(int* exitCode) {
  if (handle_ == 0) return Status::error("wait: no process");
  HANDLE process = reinterpret_cast<HANDLE>(handle_);
  handle_ = 0;
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  const bool known = GetExitCodeProcess(process, &code) != FALSE;
  const DWORD failure = known ? 0 : GetLastError();
  CloseHandle(process);
  if (!known) return systemError("wait", failure);
  *exitCode = static_cast<int>(code);
  return Status::ok();
}

Status startProcess(const std::string& program, const std::vector<std::string>& args,
                    Process* out) {
  std::wstring wideProgram = widen(program);
  std::wstring commandLine = quoteArgument(wideProgram);
  for (const auto& arg : args) commandLine += L" " + quoteArgument(widen(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(wideProgram.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info)) {
    return systemError("start " + program, GetLastError());
  }
  CloseHandle(info.hThread);
  out->handle_ = reinterpret_cast<std::intptr_t>(info.hProcess);
  return Status::ok();
}

void showErrorBox(const std::string& caption, const std::string& text) {
  // user32 is loaded only when a box is really needed, and only from the system folder
  // (never a user32.dll that was put beside the program).
  using MessageBoxFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  static const MessageBoxFn messageBox = [] {
    HMODULE user32 = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return user32 ? reinterpret_cast<MessageBoxFn>(
                        reinterpret_cast<void*>(GetProcAddress(user32, "MessageBoxW")))
                  : nullptr;
  }();
  if (messageBox) {
    constexpr UINT kOkWithErrorIcon = 16;  // MB_OK | MB_ICONERROR
    messageBox(nullptr, widen(text).c_str(), widen(caption).c_str(), kOkWithErrorIcon);
  }
}

}  // namespace platform

namespace platform {

namespace {

// One of the system's TCP tables with the owning process of every socket.
DWORD tcpTable(ULONG family, std::vector<unsigned char>* buffer) {
  DWORD size = 0;
  DWORD code = ERROR_INSUFFICIENT_BUFFER;
  // The table may grow between asking for its size and reading it.
  for (int attempt = 0; attempt < 4 && code == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    buffer->resize(size + 1024);
    size = static_cast<DWORD>(buffer->size());
    code = GetExtendedTcpTable(buffer->data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_ALL, 0);
  }
  return code;
}

std::uint16_t portOf(DWORD networkPort) { return ntohs(static_cast<u_short>(networkPort)); }

// The owning processes of the sockets of both tables that match `query`.
Status tcpOwners(const TcpQuery& query, std::vector<DWORD>* pids) {
  using tcp_table_detail::Endpoint;
  using tcp_table_detail::endpointOf;
  std::vector<unsigned char> buffer;
  if (DWORD code = tcpTable(AF_INET, &buffer); code != NO_ERROR) {
    return systemError("GetExtendedTcpTable", code);
  }
  const auto* v4 = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < v4->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = v4->table[i];
    if (row.dwState == MIB_TCP_STATE_TIME_WAIT) continue;
    Endpoint here, there;
    endpointOf(reinterpret_cast<const unsigned char*>(&row.dwLocalAddr), 4, portOf(row.dwLocalPort), &here);
    endpointOf(reinterpret_cast<const unsigned char*>(&row.dwRemoteAddr), 4, portOf(row.dwRemotePort), &there);
    if (tcpRowMatches(query, here, there, row.dwState == MIB_TCP_STATE_LISTEN)) {
      pids->push_back(row.dwOwningPid);
    }
  }
  // A system without IPv6 has no such table; the IPv4 one said enough then.
  if (tcpTable(AF_INET6, &buffer) != NO_ERROR) return Status::ok();
  const auto* v6 = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < v6->dwNumEntries; ++i) {
    const MIB_TCP6ROW_OWNER_PID& row = v6->table[i];
    if (row.dwState == MIB_TCP_STATE_TIME_WAIT) continue;
    Endpoint here, there;
    if (!endpointOf(row.ucLocalAddr, 16, portOf(row.dwLocalPort), &here) ||
        !endpointOf(row.ucRemoteAddr, 16, portOf(row.dwRemotePort), &there)) {
      continue;
    }
    if (tcpRowMatches(query, here, there, row.dwState == MIB_TCP_STATE_LISTEN)) {
      pids->push_back(row.dwOwningPid);
    }
  }
  return Status::ok();
}

Status allOwnedByUs(const TcpQuery& query, bool* same) {
  std::vector<DWORD> pids;
  if (Status found = tcpOwners(query, &pids); !found) return found;
  if (pids.empty()) return Status::error("the socket's owner was not found");
  std::vector<unsigned char> own;
  if (DWORD code = tokenUserOf(GetCurrentProcess(), &own)) return systemError("OpenProcessToken", code);
  *same = true;
  for (DWORD pid : pids) {
    if (pid == GetCurrentProcessId()) continue;
    // A process of another account is usually closed to us: that failure is an answer
    // too, and the caller refuses.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return systemError("OpenProcess " + std::to_string(pid), GetLastError());
    std::vector<unsigned char> theirs;
    const DWORD code = tokenUserOf(process, &theirs);
    CloseHandle(process);
    if (code) return systemError("OpenProcessToken", code);
    *same = *same && EqualSid(sidOf(own), sidOf(theirs));
  }
  return Status::ok();
}

}  // namespace

Status loopbackPeerIsOwnUser(std::uint16_t peerPort, std::uint16_t localPort, bool* same) {
  return allOwnedByUs({peerPort, localPort}, same);
}

Status loopbackListenerIsOwnUser(std::uint16_t port, bool* same) {
  return allOwnedByUs({port, 0}, same);
}

Status keepFromChildren(std::intptr_t nativeSocket) {
  if (!SetHandleInformation(reinterpret_cast<HANDLE>(nativeSocket), HANDLE_FLAG_INHERIT, 0)) {
    return systemError("SetHandleInformation", GetLastError());
  }
  return Status::ok();
}

Status prepareListenSocket(std::intptr_t nativeSocket) {
  // The mark cannot fail on a socket that was just opened; should it, the host still
  // listens rather than not start at all.
  (void)keepFromChildren(nativeSocket);
  // Windows' SO_REUSEADDR would let another program take over the port; exclusive use
  // is the safe form there (lingering connections do not block a new bind).
  BOOL on = TRUE;
  if (setsockopt(static_cast<SOCKET>(nativeSocket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&on), sizeof on) != 0) {
    return systemError("setsockopt", static_cast<DWORD>(WSAGetLastError()));
  }
  return Status::ok();
}

}  // namespace platform
