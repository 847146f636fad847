// The case store keeps shared cases and their drafts as one JSON file per record in the
// data folder, which belongs to this OS account alone (another account's files, links
// and FIFOs in it are refused or left out, never followed). Every write replaces its
// target atomically (temporary ".write-" file, then a rename), so a crash leaves either
// the old record or the new one, never half of either. It also holds the assistant
// token, shared with the tool extension through mcp-token.txt. The routes over it are
// the case exchange (case_exchange.h).
//
// Thread-safety: the store takes no lock itself. Every route of the case exchange and
// of the session-03 lanes holds the store's mutex (`mutex()`) for its whole request, so
// that writes, listings and the live-case count never interleave. The store's mutex and
// the AI service's lock are never held together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"
#include "status.h"

// --- Messages ---------------------------------------------------------------------------
inline constexpr const char* kCareTokenInvalid = "로컬 MCP 연결정보를 확인하세요";
inline constexpr const char* kCareBadCaseId = "자료 ID 형식을 확인하세요";
inline constexpr const char* kCareCaseMissing = "공유 자료가 없거나 철회되었습니다";
inline constexpr const char* kCareCaseUnreadable = "공유 자료를 읽지 못했습니다";
inline constexpr const char* kCareCaseExpired =
    "자료 공유 기간이 만료되었습니다. 앱에서 다시 공유하세요";
inline constexpr const char* kCareFolderForeign =
    "금잔화 데이터 폴더에 다른 사용자 계정의 파일이나 바로가기(링크)가 있어 사용할 수 없습니다. "
    "이 폴더를 확인한 뒤 다시 실행하세요: ";

// --- Records ----------------------------------------------------------------------------
// The content of a case's case.json.
struct sharedCase {
  std::string id;
  std::string label;
  std::string month;
  CareJson evidence = CareJson::object();
  std::string createdAt;
  std::string expiresAt;
};

// One submitted draft, cases/(case id)/drafts/(draft id).json.
struct localDraft {
  std::string id;
  std::string caseId;
  std::string createdAt;
  std::string mentalState;
  std::string consultation;
  std::string futurePlan;
  std::string evidenceNotes;
};

// A case as the listings show it.
struct caseSummary {
  std::string caseId;
  std::string label;
  std::string month;
  std::string createdAt;
  std::string expiresAt;
};

CareJson toJson(const sharedCase& record);
CareJson toJson(const localDraft& record);
CareJson toJson(const caseSummary& summary);
caseSummary summaryOf(const sharedCase& record);

// Reads a draft file's text (keys the record lacks are passed over).
Status parseDraft(std::string_view text, localDraft* out);

// --- Files of the data folder ------------------------------------------------------------
// Replaces `path` atomically with `text`: written to a new temporary ".write-" file of
// the same folder (created exclusively, owner-only, never through a link), flushed, then
// renamed over the target. A crash leaves the old file or the new one, and at most a
// temporary file that the next start removes.
Status careReplaceFile(const std::string& path, std::string_view text);

// Makes an existing file or folder of the data folder owner-only, or fails with
// kCareFolderForeign and the path when it is another account's or a link, device or
// FIFO. A missing path is fine.
Status careKeepPrivate(const std::string& path);

// --- The store --------------------------------------------------------------------------
class CareStore {
 public:
  static constexpr std::size_t kMaxBodyBytes = 350'000;
  static constexpr std::size_t kMaxLiveCases = 30;
  // A counseling month needs a handful of drafts per case; the cap bounds the answer of
  // the drafts listing and the time that listing holds the store's lock.
  static constexpr std::size_t kMaxDrafts = 50;
  static constexpr std::int64_t kCaseLifeSeconds = 604'800;  // 7 days
  static constexpr std::size_t kTokenLength = 64;

  CareStore(std::string root, std::string token);
  CareStore(const CareStore&) = delete;
  CareStore& operator=(const CareStore&) = delete;

  const std::string& root() const { return root_; }
  // The assistant token, shared with the tool extension through mcp-token.txt.
  const std::string& token() const { return token_; }

  // Paths below the data folder. `caseId` must have passed careIdValid.
  std::string casesDir() const;
  std::string caseDir(const std::string& caseId) const;
  std::string caseFile(const std::string& caseId) const;
  std::string draftsDir(const std::string& caseId) const;

  // Replaces `path` atomically with the compact JSON of `value`, creating its folder
  // when missing. On every failure the previous file is left as it was and no
  // temporary file remains.
  Status write(const std::string& path, const CareJson& value) const;

  // The live case `caseId`, or one of the four messages above (bad id, missing,
  // unreadable, expired). Only a folder and record of this account count: a link or
  // another account's file in their place is missing.
  Status load(const std::string& caseId, sharedCase* out) const;

  // Summaries of every live case, newest first; cases that do not load are left out,
  // and expired ones are removed on the way.
  std::vector<caseSummary> list();

  // The drafts files of a case (plain files of this account named "*.json"), at most
  // kMaxDrafts of them; none when its drafts folder is missing or not the store's own.
  std::vector<std::string> draftFiles(const std::string& caseId) const;

  // Removes a case with its drafts. The folder is first renamed to a ".removing-" name,
  // which no listing or load sees, so that a crash half-way leaves nothing visible; the
  // next start removes what remains. A missing case is removed already.
  Status removeCase(const std::string& caseId) const;

  // Held, through a std::lock_guard or std::unique_lock, by every route of the case
  // exchange and of the session-03 lanes from after its guard until its answer is
  // complete. Never held together with the AI service's lock.
  std::mutex& mutex() { return mu_; }

 private:
  // Whether `dir` and every folder above it up to the data folder is a folder of this
  // account (no link on the way).
  bool insideOwnFolders(const std::string& dir) const;

  std::string root_;
  std::string token_;
  std::mutex mu_;
};

// Creates cases/ below `root` (0700) and reads the assistant token, creating it (64
// random lower-case hexadecimal digits, owner-only, written atomically) on the first
// start and whenever the file holds no whole token (not 64 characters after trimming:
// empty or cut short by a crash). The data folder, cases/ and the token must be this
// account's (kCareFolderForeign otherwise) and are narrowed to owner-only. Leftovers of
// writes and removals that a crash interrupted and expired cases are removed. Fails with
// the platform's error when a folder or the token file cannot be made or read.
Status newCareStore(const std::string& root, std::shared_ptr<CareStore>* out);
