// The case store: its records, atomic writes, loading and listing, and its start.
#include "case_store.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "care_time.h"
#include "ids.h"
#include "platform/platform.h"

namespace {

constexpr const char* kTokenFile = "mcp-token.txt";
constexpr const char* kCasesDir = "cases";
constexpr const char* kCaseFile = "case.json";
constexpr const char* kDraftsDir = "drafts";
constexpr const char* kLanesDir = "session03";
constexpr const char* kTempPrefix = ".write-";
constexpr std::size_t kTempSuffixBytes = 8;
constexpr int kTempNameAttempts = 8;

CareRecord sharedCaseRecord(sharedCase* c) {
  CareRecord record;
  record.text("id", &c->id)
      .text("label", &c->label)
      .text("month", &c->month)
      .object("evidence", &c->evidence)
      .text("createdAt", &c->createdAt)
      .text("expiresAt", &c->expiresAt)
      .ignoreUnknown();
  return record;
}

// Removes the files of writes that a crash or power cut interrupted before their rename.
void sweepTemporaries(const std::string& dir) {
  std::vector<platform::DirEntry> entries;
  if (!platform::listDir(dir, &entries)) return;
  for (const auto& entry : entries) {
    if (!entry.isDir && entry.name.rfind(kTempPrefix, 0) == 0) {
      (void)platform::removeFile(platform::joinPath(dir, entry.name));
    }
  }
}

// Temporary files sit in the folder of their target: each case's folder, its drafts
// and the lanes. Only these folders are visited: the data folder may be one that the
// user chose and that holds other files.
void sweepStore(const std::string& root) {
  const std::string cases = platform::joinPath(root, kCasesDir);
  std::vector<platform::DirEntry> entries;
  if (platform::listDir(cases, &entries)) {
    for (const auto& entry : entries) {
      if (!entry.isDir || !careIdValid(entry.name)) continue;
      const std::string dir = platform::joinPath(cases, entry.name);
      sweepTemporaries(dir);
      sweepTemporaries(platform::joinPath(dir, kDraftsDir));
    }
  }
  sweepTemporaries(platform::joinPath(root, kLanesDir));
}

}  // namespace

CareJson toJson(const sharedCase& record) {
  return CareJson{{"id", record.id},           {"label", record.label},
                  {"month", record.month},     {"evidence", record.evidence},
                  {"createdAt", record.createdAt}, {"expiresAt", record.expiresAt}};
}

CareJson toJson(const localDraft& record) {
  return CareJson{{"id", record.id},
                  {"caseId", record.caseId},
                  {"createdAt", record.createdAt},
                  {"mentalState", record.mentalState},
                  {"consultation", record.consultation},
                  {"futurePlan", record.futurePlan},
                  {"evidenceNotes", record.evidenceNotes}};
}

CareJson toJson(const caseSummary& summary) {
  return CareJson{{"caseId", summary.caseId},
                  {"label", summary.label},
                  {"month", summary.month},
                  {"createdAt", summary.createdAt},
                  {"expiresAt", summary.expiresAt}};
}

caseSummary summaryOf(const sharedCase& record) {
  return {record.id, record.label, record.month, record.createdAt, record.expiresAt};
}

Status parseDraft(std::string_view text, localDraft* out) {
  localDraft draft;
  CareRecord record;
  record.text("id", &draft.id)
      .text("caseId", &draft.caseId)
      .text("createdAt", &draft.createdAt)
      .text("mentalState", &draft.mentalState)
      .text("consultation", &draft.consultation)
      .text("futurePlan", &draft.futurePlan)
      .text("evidenceNotes", &draft.evidenceNotes)
      .ignoreUnknown();
  if (Status read = careDecode(text, record, std::numeric_limits<std::size_t>::max()); !read) {
    return read;
  }
  *out = std::move(draft);
  return Status::ok();
}

// --- The store ------------------------------------------------------------------------------

CareStore::CareStore(std::string root, std::string token)
    : root_(std::move(root)), token_(std::move(token)) {}

std::string CareStore::casesDir() const { return platform::joinPath(root_, kCasesDir); }

std::string CareStore::caseDir(const std::string& caseId) const {
  return platform::joinPath(casesDir(), caseId);
}

std::string CareStore::caseFile(const std::string& caseId) const {
  return platform::joinPath(caseDir(caseId), kCaseFile);
}

std::string CareStore::draftsDir(const std::string& caseId) const {
  return platform::joinPath(caseDir(caseId), kDraftsDir);
}

Status CareStore::write(const std::string& path, const CareJson& value) const {
  std::string text;
  try {
    text = careEncode(value);
  } catch (const std::exception& error) {
    return Status::error(error.what());
  }
  const std::string dir = platform::parentDir(path);
  if (Status made = platform::makeDirs(dir); !made) return made;

  std::string temp;
  for (int attempt = 0; attempt < kTempNameAttempts && temp.empty(); ++attempt) {
    std::string suffix;
    if (Status drawn = careRandomHex(kTempSuffixBytes, &suffix); !drawn) return drawn;
    const std::string candidate = platform::joinPath(dir, kTempPrefix + suffix);
    // A name in use belongs to another write; the exclusive creation below would fail
    // on it, and our clean-up must never remove someone else's file.
    if (!platform::isFile(candidate) && !platform::isDir(candidate)) temp = candidate;
  }
  if (temp.empty()) return Status::error("임시 파일 이름을 만들지 못했습니다");

  // Created owner-only and flushed to disk before the rename, so the rename publishes
  // only a complete file.
  if (Status written = platform::writeNewFile(temp, text, /*exclusive=*/true); !written) {
    (void)platform::removeFile(temp);
    return written;
  }
  // The rename is the commit point: readers see the old file or the new one.
  if (Status renamed = platform::replaceFile(temp, path); !renamed) {
    (void)platform::removeFile(temp);
    return renamed;
  }
  return Status::ok();
}

Status CareStore::load(const std::string& caseId, sharedCase* out) const {
  if (!careIdValid(caseId)) return Status::error(kCareBadCaseId);
  std::string text;
  if (!platform::readFile(caseFile(caseId), &text)) return Status::error(kCareCaseMissing);
  sharedCase record;
  if (!careDecode(text, sharedCaseRecord(&record), std::numeric_limits<std::size_t>::max())) {
    return Status::error(kCareCaseUnreadable);
  }
  CareTime expires;
  if (!careParseTime(record.expiresAt, &expires) || CareTime::now() > expires) {
    return Status::error(kCareCaseExpired);
  }
  *out = std::move(record);
  return Status::ok();
}

std::vector<caseSummary> CareStore::list() const {
  std::vector<platform::DirEntry> entries;
  std::vector<caseSummary> summaries;
  if (!platform::listDir(casesDir(), &entries)) return summaries;
  for (const auto& entry : entries) {
    if (!entry.isDir) continue;
    sharedCase record;
    if (load(entry.name, &record)) summaries.push_back(summaryOf(record));
  }
  std::sort(summaries.begin(), summaries.end(),
            [](const caseSummary& a, const caseSummary& b) { return a.createdAt > b.createdAt; });
  return summaries;
}

Status newCareStore(const std::string& root, std::shared_ptr<CareStore>* out) {
  if (Status made = platform::makeDirs(platform::joinPath(root, kCasesDir)); !made) return made;

  const std::string tokenPath = platform::joinPath(root, kTokenFile);
  std::string text;
  bool notFound = false;
  if (Status read = platform::readFile(tokenPath, &text, &notFound); !read && !notFound) {
    return read;
  }
  if (notFound) {
    if (Status drawn = careRandomHex(CareStore::kTokenLength / 2, &text); !drawn) return drawn;
    // Exclusive: should another process create the token meanwhile, we fail rather than
    // replace a token that an extension may already hold.
    if (Status written = platform::writeNewFile(tokenPath, text, /*exclusive=*/true); !written) {
      return written;
    }
  }
  std::string token = careTrimmed(text);
  if (token.size() != CareStore::kTokenLength) return Status::error(kCareTokenInvalid);

  // Only one instance builds a store (a second start hands over before this point), so
  // a temporary file found now belongs to no running write.
  sweepStore(root);
  *out = std::make_shared<CareStore>(root, std::move(token));
  return Status::ok();
}
