// Writes the seed corpus of every fuzz target below the folder given on the command
// line, one folder per target, from the host's own records and writers, so the seeds
// follow the formats as they change.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_world.h"
#include "care_time.h"
#include "json.h"
#include "platform/platform.h"
#include "samples.h"

namespace {

struct Seeds {
  std::string dir;
  int count = 0;
  void add(const std::string& bytes) {
    std::ofstream(platform::joinPath(dir, "seed-" + std::to_string(count++)), std::ios::binary) << bytes;
  }
};

std::string requestSeed(int method, int origin, int secret, int prefix, const std::string& path,
                        const std::string& body = {}) {
  std::string out;
  out += static_cast<char>(method);
  out += '\0';  // the right Host
  out += static_cast<char>(origin);
  out += '\0';  // no Referer
  out += static_cast<char>(secret);
  out += static_cast<char>(prefix);
  return out + path + "\n" + body;
}

std::string tool(const CareJson& call) { return careEncode(call); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: care-fuzz-seeds <corpus folder>\n");
    return 2;
  }
  const std::string root = argv[1];
  auto folder = [&](const char* name) {
    Seeds seeds{platform::joinPath(root, name)};
    (void)platform::makeDirs(seeds.dir);
    return seeds;
  };

  const CareJson draft = sampleDraft();
  const std::string share = sampleShareBody(600);
  const std::string submit =
      tool({{"name", "submit_counseling_draft"},
            {"arguments", {{"caseId", kFuzzCaseId}, {"mentalState", careEncode(draft["mentalState"])},
                           {"consultation", "상담"}, {"futurePlan", "계획"}, {"evidenceNotes", ""}}}});

  Seeds decode = folder("decode");
  const CareJson stored{{"id", kFuzzCaseId}, {"label", "가상"}, {"month", "2026-12"},
                        {"evidence", {{"a", CareJson::array({1, 2.5, nullptr, true, "<&>"})}}},
                        {"createdAt", "2026-12-03T01:02:03.5Z"}, {"expiresAt", "2026-12-10T01:02:03.5Z"},
                        {"newer", 1}};
  const std::vector<std::string> bodies = {
      tool({{"name", "care_connection_test"}}), share,
      careEncode({{"limit", 25}, {"offset", 0}}), careEncode({{"caseId", kFuzzCaseId}}),
      careEncode(CareJson::parse(submit)["arguments"]),
      careEncode({{"channel", kFuzzChannel}, {"caseId", kFuzzCaseId}}),
      careEncode({{"requestId", kFuzzChannel}, {"expectedModel", "m"}, {"input", sampleDraftInput()}}),
      careEncode({{"limit", 4096}}), careEncode({{"key", "k"}, {"model", "m"}, {"x", false}}),
      careEncode(stored)};
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    decode.add(std::string(1, static_cast<char>(i)) + bodies[i]);
  }
  decode.add(std::string(1, '\1') + share + " {}");

  Seeds time = folder("time");
  for (const char* text : {"2026-12-03T01:02:03.5Z", "2026-12-03T01:02:03Z", "0001-01-01T00:00:00Z",
                           "2026-12-03T10:02:03.123456789+09:00", "9999-12-31T23:59:59.999999999-00:30"}) {
    time.add(text);
  }
  time.add(careTimestamp(CareTime::now()));

  Seeds ai = folder("ai");
  ai.add(std::string(1, '\0') + sampleModelAnswer(draft));
  CareJson twice = CareJson::parse(sampleModelAnswer(draft));
  twice["content"].push_back(twice["content"][1]);
  ai.add(std::string(1, '\0') + careEncode(twice));
  ai.add(std::string(1, '\1') + careEncode(draft));
  ai.add(std::string(1, '\2') + careEncode({{"error", {{"message", "bad key fuzz-secret-key-0123456789 sk-ant-x"}}}}));

  for (const char* name : {"exchange", "bridge"}) {
    Seeds requests = folder(name);
    const bool bridge = std::string(name) == "bridge";
    const int cases = bridge ? 4 : 2;  // the cases prefix of each way in
    requests.add(requestSeed(0, 1, 0, cases - 1, bridge ? "cases" : "cases"));
    requests.add(requestSeed(1, 1, bridge, cases - 1, "cases", share));
    requests.add(requestSeed(0, 1, bridge, cases, std::string(kFuzzCaseId) + "/drafts"));
    requests.add(requestSeed(2, 1, bridge, cases, kFuzzCaseId));
    requests.add(requestSeed(1, 0, 1, 1, "tool", submit));
    requests.add(requestSeed(1, 0, 1, 1, "tool", tool({{"name", "list_shared_care_cases"}, {"arguments", {{"limit", 5}}}})));
    requests.add(requestSeed(1, 0, 1, 1, "tool",
                             tool({{"name", "take_session03_case"},
                                   {"arguments", {{"channel", kFuzzChannel}, {"caseId", kFuzzCaseId}}}})));
    if (bridge) {
      requests.add(requestSeed(3, 2, 0, 3, "status"));
      requests.add(requestSeed(0, 2, 1, 3, "status"));
      requests.add(requestSeed(0, 0, 0, 7, ""));
      requests.add(requestSeed(1, 2, 1, 5, "queue",
                               careEncode({{"channel", kFuzzChannel}, {"caseId", kFuzzCaseId}})));
      requests.add(requestSeed(1, 2, 1, 6, "draft",
                               careEncode({{"requestId", kFuzzChannel}, {"expectedModel", "m"},
                                           {"input", sampleDraftInput()}})));
      requests.add(requestSeed(0, 2, 1, 6, "status"));
    }
  }
  return 0;
}
