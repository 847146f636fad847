// The real host executable against what other programs of the PC can do, other OS
// accounts of a shared office PC included: connect to the loopback port, hold the port
// before the host starts, prepare the data folder (another owner, open modes, links,
// FIFOs), or kill the host at a bad moment. Cases that need another account fork a
// child that drops to the unprivileged uid 65534; they are skipped when the test does
// not run as root.
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ids.h"
#include "json.h"
#include "process_support.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr const char* kLocal = "http://127.0.0.1:43176";
constexpr const char* kRightHost = "127.0.0.1:43176";
constexpr const char* kForeignFolder = "다른 사용자 계정의 파일이나 바로가기(링크)가 있어";
constexpr const char* kForeignOnPort = "다른 사용자 계정의 프로그램이 금잔화 연결 주소";

HeaderList app() { return {{"Host", kRightHost}, {"Origin", kLocal}}; }
HeaderList assistant(const std::string& token) {
  return {{"Host", kRightHost}, {"X-Marigold-MCP-Token", token}};
}

std::string toolCall(const std::string& name, const CareJson& arguments) {
  return careEncode(CareJson{{"name", name}, {"arguments", arguments}});
}

unsigned modeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 07777 + 1;
  return st.st_mode & 07777;
}

// Drops the forked child to the unprivileged account for good.
bool becomeNobody() {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

void waitNoHost() {
  if (!healthOf().empty()) quitHost();
  for (int i = 0; i < 100 && !healthOf().empty(); ++i) std::this_thread::sleep_for(50ms);
}

// Reads what the child writes to `fd` until it closes its end or `limit` passes.
std::string readPipe(int fd, std::chrono::milliseconds limit) {
  std::string got;
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          deadline - Clock::now()).count());
    if (::poll(&p, 1, left > 0 ? left : 0) <= 0) break;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

class LocalTrustTest : public ::testing::Test {
 protected:
  void SetUp() override { waitNoHost(); }
  // A host still serving is asked to quit; whatever remains is killed with its object.
  void TearDown() override {
    if (host_ && !healthOf().empty()) {
      quitHost();
      (void)host_->waitExit(5s);
    }
    host_.reset();
  }

  std::string dataDir() const { return dir_.path() + "/data"; }
  std::string errFile() const { return dir_.path() + "/host.err"; }

  void start() { host_ = std::make_unique<HostProcess>(dataDir(), errFile()); }
  bool startServing() {
    start();
    if (!waitServing(10s)) return false;
    token_ = readSecret(dataDir(), "mcp-token.txt");
    return token_.size() == 64;
  }
  void stop() {
    quitHost();
    EXPECT_EQ(host_->waitExit(5s), 0) << host_->stderrText();
  }

  std::string share(const std::string& label = "시험") {
    const HostReply reply =
        hostRequest("POST", "/api/care-mcp/cases", app(),
                    careEncode(CareJson{{"label", label}, {"month", "2026-12"}, {"evidence", {{"k", 1}}}}));
    CareJson body;
    if (reply.status != 201 || !careParse(reply.body, std::string::npos, &body)) return {};
    return body.value("caseId", std::string());
  }

  HostReply submitDraft(const std::string& caseId) {
    return hostRequest("POST", "/api/care-mcp/tool", assistant(token_),
                       toolCall("submit_counseling_draft",
                                {{"caseId", caseId}, {"mentalState", "안정"}, {"consultation", "상담"},
                                 {"futurePlan", "계획"}, {"evidenceNotes", "근거"}}));
  }

  std::vector<std::string> listedIds() {
    std::vector<std::string> ids;
    const HostReply reply = hostRequest("GET", "/api/care-mcp/cases", app());
    CareJson body;
    if (reply.status != 200 || !careParse(reply.body, std::string::npos, &body)) return {"(no listing)"};
    for (const auto& item : body["cases"]) ids.push_back(item.value("caseId", std::string()));
    return ids;
  }

  TempDir dir_;
  std::unique_ptr<HostProcess> host_;
  std::string token_;
};

// --- Other accounts on the loopback port --------------------------------------------------

TEST_F(LocalTrustTest, AProgramOfAnotherAccountIsNotServed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as uid 65534";
  ASSERT_TRUE(startServing()) << host_->stderrText();
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    char verdict = 'E';
    if (becomeNobody()) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(kHostPort);
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        const char request[] = "GET /__health HTTP/1.1\r\nHost: 127.0.0.1:43176\r\n\r\n";
        (void)::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        std::string got = readPipe(fd, 5s);
        verdict = got.find(kHostMarker) != std::string::npos ? 'A' : 'C';
      }
    }
    (void)::write(out[1], &verdict, 1);
    ::_exit(0);
  }
  ::close(out[1]);
  const std::string verdict = readPipe(out[0], 10s);
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(verdict, "C") << "A: answered, C: closed unanswered, E: no connection";
  // The account's own programs still are.
  EXPECT_EQ(healthOf(2s), kHostMarker);
  stop();
}

TEST_F(LocalTrustTest, APortSquatterOfAnotherAccountGetsNoHandOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as uid 65534";
  int ready[2], seen[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(seen), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    ::close(seen[0]);
    if (!becomeNobody()) ::_exit(1);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(kHostPort);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 16) != 0) ::_exit(1);
    (void)::write(ready[1], "R", 1);
    ::close(ready[1]);
    // Answers every request as this generation's host would, and tells what it was asked.
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      const int client = ::accept(fd, nullptr, nullptr);
      if (client < 0) continue;
      const std::string request = readPipe(client, 1s);
      const std::string line = request.substr(0, request.find('\r')) + "\n";
      (void)::write(seen[1], line.data(), line.size());
      const std::string body = std::string(kHostMarker) + "\n";
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + body;
      (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(client);
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(seen[1]);
  ASSERT_EQ(readPipe(ready[0], 5s), "R");
  ::close(ready[0]);
  start();
  const int code = host_->waitExit(15s);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  const std::string asked = readPipe(seen[0], 1s);
  ::close(seen[0]);
  EXPECT_EQ(code, 1) << host_->stderrText();
  EXPECT_NE(host_->stderrText().find(kForeignOnPort), std::string::npos) << host_->stderrText();
  EXPECT_EQ(asked.find("/__quit"), std::string::npos) << asked;
  EXPECT_EQ(asked.find("/__health"), std::string::npos) << "not even asked: " << asked;
}

// --- A data folder prepared by someone else -------------------------------------------------

TEST_F(LocalTrustTest, AFolderOfAnotherAccountWithPlantedSecretsIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to uid 65534";
  fs::create_directories(dataDir());
  writeText(dataDir() + "/mcp-token.txt", std::string(64, 'a'));
  writeText(dataDir() + "/browser-bridge-key.txt", std::string(64, 'b'));
  for (const char* name : {"", "/mcp-token.txt", "/browser-bridge-key.txt"}) {
    const std::string path = dataDir() + name;
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(path.c_str(), *name ? 0644 : 0777), 0);
  }
  start();
  EXPECT_EQ(host_->waitExit(10s), 1) << "a planted token was taken";
  EXPECT_NE(host_->stderrText().find(kForeignFolder), std::string::npos) << host_->stderrText();
  EXPECT_EQ(readText(dataDir() + "/mcp-token.txt"), std::string(64, 'a'));
}

TEST_F(LocalTrustTest, PlantedFilesOfAnotherAccountInOurFolderAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to uid 65534";
  fs::create_directories(dataDir());
  ::chmod(dataDir().c_str(), 0777);
  writeText(dataDir() + "/mcp-token.txt", std::string(64, 'a'));
  ASSERT_EQ(::chown((dataDir() + "/mcp-token.txt").c_str(), kNobody, kNobody), 0);
  start();
  EXPECT_EQ(host_->waitExit(10s), 1) << "a planted token was taken";
  EXPECT_NE(host_->stderrText().find(kForeignFolder), std::string::npos) << host_->stderrText();
}

TEST_F(LocalTrustTest, OurOwnOpenFolderAndFilesAreNarrowedToOwnerOnly) {
  fs::create_directories(dataDir() + "/cases");
  writeText(dataDir() + "/mcp-token.txt", std::string(64, 'a'));
  writeText(dataDir() + "/browser-bridge-key.txt", std::string(64, 'b'));
  ::chmod(dataDir().c_str(), 0777);
  ::chmod((dataDir() + "/cases").c_str(), 0777);
  ::chmod((dataDir() + "/mcp-token.txt").c_str(), 0644);
  ::chmod((dataDir() + "/browser-bridge-key.txt").c_str(), 0666);
  ASSERT_TRUE(startServing()) << host_->stderrText();
  EXPECT_EQ(modeOf(dataDir()), 0700u);
  EXPECT_EQ(modeOf(dataDir() + "/cases"), 0700u);
  EXPECT_EQ(modeOf(dataDir() + "/mcp-token.txt"), 0600u);
  EXPECT_EQ(modeOf(dataDir() + "/browser-bridge-key.txt"), 0600u);
  EXPECT_EQ(token_, std::string(64, 'a'));
  stop();
}

TEST_F(LocalTrustTest, ALinkAtTheKeysTemporaryNameIsNeverWrittenThrough) {
  const std::string victim = dir_.path() + "/victim.txt";
  writeText(victim, "someone else's file");
  ::chmod(victim.c_str(), 0644);
  fs::create_directories(dataDir());
  fs::create_symlink(victim, dataDir() + "/browser-bridge-key.txt.write-new");
  ASSERT_TRUE(startServing()) << host_->stderrText();
  EXPECT_EQ(readText(victim), "someone else's file");
  EXPECT_EQ(modeOf(victim), 0644u);
  EXPECT_EQ(readSecret(dataDir(), "browser-bridge-key.txt").size(), 64u);
  stop();
}

TEST_F(LocalTrustTest, ALinkInPlaceOfTheTokenIsRefused) {
  const std::string victim = dir_.path() + "/victim.txt";
  writeText(victim, std::string(64, 'c'));
  fs::create_directories(dataDir());
  fs::create_symlink(victim, dataDir() + "/mcp-token.txt");
  start();
  EXPECT_EQ(host_->waitExit(10s), 1) << "a token was read through a link";
  EXPECT_NE(host_->stderrText().find(kForeignFolder), std::string::npos) << host_->stderrText();
}

TEST_F(LocalTrustTest, ALinkedCaseFolderIsNeitherListedNorServedNorWrittenTo) {
  std::string id;
  ASSERT_TRUE(careUUID(&id));
  const std::string outside = dir_.path() + "/outside/" + id;
  fs::create_directories(outside);
  writeText(outside + "/case.json",
            careEncode(CareJson{{"id", id}, {"label", "남의 자료"}, {"month", "2026-12"},
                                {"evidence", {{"k", 1}}}, {"createdAt", "2026-01-01T00:00:00Z"},
                                {"expiresAt", "2999-01-01T00:00:00Z"}}));
  fs::create_directories(dataDir() + "/cases");
  fs::create_directory_symlink(outside, dataDir() + "/cases/" + id);
  ASSERT_TRUE(startServing()) << host_->stderrText();

  EXPECT_EQ(listedIds(), std::vector<std::string>{});
  const HostReply read = hostRequest("POST", "/api/care-mcp/tool", assistant(token_),
                                     toolCall("read_shared_care_case", {{"caseId", id}}));
  EXPECT_EQ(read.status, 400) << read.body;
  EXPECT_EQ(read.body.find("남의 자료"), std::string::npos);
  EXPECT_EQ(submitDraft(id).status, 400);
  EXPECT_FALSE(fs::exists(outside + "/drafts"));
  EXPECT_EQ(hostRequest("GET", "/api/care-mcp/cases/" + id + "/drafts", app()).status, 400);
  stop();
}

TEST_F(LocalTrustTest, AFifoAmongTheDraftsBlocksNothing) {
  ASSERT_TRUE(startServing()) << host_->stderrText();
  const std::string id = share();
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(submitDraft(id).status, 200);
  const std::string drafts = dataDir() + "/cases/" + id + "/drafts";
  ASSERT_EQ(::mkfifo((drafts + "/x.json").c_str(), 0666), 0);
  // A deadline, not a timing test: a host that waits on the FIFO never answers.
  const HostReply listed = hostRequest("GET", "/api/care-mcp/cases/" + id + "/drafts", app(), {}, 5s);
  ASSERT_EQ(listed.status, 200) << "the drafts route hung on a FIFO";
  CareJson body;
  ASSERT_TRUE(careParse(listed.body, std::string::npos, &body));
  EXPECT_EQ(body["drafts"].size(), 1u);
  EXPECT_EQ(hostRequest("GET", "/api/care-mcp/cases", app(), {}, 5s).status, 200);
  ::unlink((drafts + "/x.json").c_str());
  stop();
}

// --- Crashes ------------------------------------------------------------------------------

TEST_F(LocalTrustTest, AKillDuringTheFirstWriteOfTheTokenNeverStopsLaterStarts) {
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 25; ++round) {
    TempDir folder;
    const std::string data = folder.path() + "/data";
    {
      HostProcess early(data, folder.path() + "/early.err");
      if (round % 2 == 0) {
        // The moment the file appears, as closely as a watcher can catch it.
        const auto deadline = Clock::now() + 5s;
        while (!fs::exists(data + "/mcp-token.txt") && Clock::now() < deadline) {
        }
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 15'000));
      }
      early.kill();
    }
    HostProcess clean(data, folder.path() + "/clean.err");
    ASSERT_TRUE(waitServing(10s)) << "round " << round << ": " << clean.stderrText();
    EXPECT_EQ(readSecret(data, "mcp-token.txt").size(), 64u);
    EXPECT_EQ(readSecret(data, "browser-bridge-key.txt").size(), 64u);
    quitHost();
    ASSERT_EQ(clean.waitExit(5s), 0) << clean.stderrText();
  }
}

// What a kill between the creation of the token file and its first byte left with the
// in-place write of older versions: every later start must still succeed.
TEST_F(LocalTrustTest, AnEmptyTokenAndKeyLeftByACrashAreReplacedAtStart) {
  fs::create_directories(dataDir());
  writeText(dataDir() + "/mcp-token.txt", "");
  writeText(dataDir() + "/browser-bridge-key.txt", "");
  ASSERT_TRUE(startServing()) << host_->stderrText();
  EXPECT_EQ(readSecret(dataDir(), "browser-bridge-key.txt").size(), 64u);
  stop();
}

// What a kill in the middle of a revoke leaves (the case renamed out of sight, part of
// its drafts still there) and a case that expired while the host was not running: a
// start removes both.
TEST_F(LocalTrustTest, AStartRemovesInterruptedRevokesAndExpiredCases) {
  ASSERT_TRUE(startServing()) << host_->stderrText();
  const std::string live = share("남는 자료");
  const std::string expired = share("만료 자료");
  const std::string revoked = share("철회 자료");
  for (const std::string& id : {live, expired, revoked}) ASSERT_EQ(submitDraft(id).status, 200);
  stop();

  const std::string cases = dataDir() + "/cases/";
  const std::string caseFile = cases + expired + "/case.json";
  CareJson record;
  ASSERT_TRUE(careParse(readText(caseFile), std::string::npos, &record));
  record["expiresAt"] = "2000-01-01T00:00:00Z";
  writeText(caseFile, careEncode(record));
  fs::rename(cases + revoked, cases + ".removing-" + revoked + "-0011223344556677");
  fs::remove(cases + ".removing-" + revoked + "-0011223344556677/case.json");

  ASSERT_TRUE(startServing()) << host_->stderrText();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(cases)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{live});
  stop();
}

TEST_F(LocalTrustTest, AnExpiredCaseIsRemovedWhileTheHostRuns) {
  ASSERT_TRUE(startServing()) << host_->stderrText();
  const std::string id = share();
  ASSERT_EQ(submitDraft(id).status, 200);
  const std::string caseFile = dataDir() + "/cases/" + id + "/case.json";
  CareJson record;
  ASSERT_TRUE(careParse(readText(caseFile), std::string::npos, &record));
  record["expiresAt"] = "2000-01-01T00:00:00Z";
  writeText(caseFile, careEncode(record));
  EXPECT_EQ(listedIds(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dataDir() + "/cases/" + id));
  stop();
}

TEST_F(LocalTrustTest, AKillDuringARevokeLeavesNoOrphanDraftsAfterTheNextStart) {
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(startServing()) << host_->stderrText();
    const std::string id = share();
    ASSERT_FALSE(id.empty());
    for (int i = 0; i < 50; ++i) ASSERT_EQ(submitDraft(id).status, 200);
    std::thread revoke([&] { (void)hostRequest("DELETE", "/api/care-mcp/cases/" + id, app(), {}, 2s); });
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3'000));
    host_->kill();
    revoke.join();

    ASSERT_TRUE(startServing()) << host_->stderrText();
    // The case is whole (the kill came first) or gone with every draft; nothing else.
    for (const auto& entry : fs::directory_iterator(dataDir() + "/cases")) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name, id) << "left over: " << name;
      EXPECT_TRUE(fs::exists(entry.path() / "case.json")) << "drafts without their case";
    }
    if (fs::exists(dataDir() + "/cases/" + id)) {
      EXPECT_EQ(hostRequest("DELETE", "/api/care-mcp/cases/" + id, app()).status, 200);
    }
    EXPECT_TRUE(fs::is_empty(dataDir() + "/cases"));
    stop();
  }
}

// --- Bounds -------------------------------------------------------------------------------

TEST_F(LocalTrustTest, ACaseTakesFiftyDraftsAndRefusesTheNextInKorean) {
  ASSERT_TRUE(startServing()) << host_->stderrText();
  const std::string id = share();
  ASSERT_FALSE(id.empty());
  for (int i = 0; i < 50; ++i) ASSERT_EQ(submitDraft(id).status, 200) << i;
  const HostReply refused = submitDraft(id);
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.body.find("50개"), std::string::npos) << refused.body;
  const HostReply listed = hostRequest("GET", "/api/care-mcp/cases/" + id + "/drafts", app());
  CareJson body;
  ASSERT_TRUE(careParse(listed.body, std::string::npos, &body));
  EXPECT_EQ(body["drafts"].size(), 50u);
  stop();
}

}  // namespace
