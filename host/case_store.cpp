// The case store: its records, atomic writes, loading and listing, and its start.
#include "case_store.h"

#include <algorithm>
#include <string_view>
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
constexpr const char* kRemovingPrefix = ".removing-";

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

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Whether `name` has exactly the form of careReplaceFile's temporary names.
bool isOurTemporary(std::string_view name) {
  const std::size_t prefix = std::string_view(kTempPrefix).size();
  if (!startsWith(name, kTempPrefix) || name.size() != prefix + 2 * kTempSuffixBytes) return false;
  for (char c : name.substr(prefix)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Removes the files of writes that a crash or power cut interrupted before their rename.
// In the data folder itself, which the user may share with other files, only names of
// the exact form the store makes go.
void sweepTemporaries(const std::string& dir, bool exactNamesOnly = false) {
  std::vector<platform::DirEntry> entries;
  if (!platform::listDir(dir, &entries)) return;
  for (const auto& entry : entries) {
    if (entry.isDir || !startsWith(entry.name, kTempPrefix)) continue;
    if (exactNamesOnly && !isOurTemporary(entry.name)) continue;
    (void)platform::removeFile(platform::joinPath(dir, entry.name));
  }
}

// Narrows the store's own files in `dir` (not below it) to owner-only; what is not its
// own stays as it is and is left out wherever it is read.
void narrowFiles(const std::string& dir) {
  std::vector<platform::DirEntry> entries;
  if (!platform::listDir(dir, &entries)) return;
  for (const auto& entry : entries) {
    const std::string path = platform::joinPath(dir, entry.name);
    if (entry.isFile && platform::isOwnEntry(path, platform::EntryKind::file)) {
      (void)platform::keepPrivate(path);
    }
  }
}

// A case folder and its drafts folder: temporaries removed, the rest narrowed. A folder
// that is not the store's own is left alone (never entered).
void sweepFolder(const std::string& dir) {
  if (!platform::isOwnEntry(dir, platform::EntryKind::dir)) return;
  (void)platform::keepPrivate(dir);
  sweepTemporaries(dir);
  narrowFiles(dir);
}

}  // namespace

Status careReplaceFile(const std::string& path, std::string_view text) {
  const std::string dir = platform::parentDir(path);
  std::string temp;
  for (int attempt = 0; attempt < kTempNameAttempts && temp.empty(); ++attempt) {
    std::string suffix;
    if (Status drawn = careRandomHex(kTempSuffixBytes, &suffix); !drawn) return drawn;
    const std::string candidate = platform::joinPath(dir, kTempPrefix + suffix);
    // A name in use belongs to another write; the exclusive creation below would fail
    // on it, and our clean-up must never remove someone else's file.
    if (platform::entryKind(candidate) == platform::EntryKind::missing) temp = candidate;
  }
  if (temp.empty()) return Status::error("임시 파일 이름을 만들지 못했습니다");

  // Created exclusively (never through a link planted at the name), owner-only and
  // flushed to disk before the rename, so the rename publishes only a complete file.
  if (Status written = platform::writeNewFile(temp, std::string(text), /*exclusive=*/true);
      !written) {
    if (platform::isOwnEntry(temp, platform::EntryKind::file)) (void)platform::removeFile(temp);
    return written;
  }
  // The rename is the commit point: readers see the old file or the new one.
  if (Status renamed = platform::replaceFile(temp, path); !renamed) {
    (void)platform::removeFile(temp);
    return renamed;
  }
  return Status::ok();
}

Status careKeepPrivate(const std::string& path) {
  if (platform::entryKind(path) == platform::EntryKind::missing) return Status::ok();
  bool foreign = false;
  Status kept = platform::keepPrivate(path, &foreign);
  if (!kept && foreign) return Status::error(kCareFolderForeign + path);
  return kept;
}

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
  if (!insideOwnFolders(dir)) return Status::error(kCareFolderForeign + dir);
  return careReplaceFile(path, text);
}

bool CareStore::insideOwnFolders(const std::string& dir) const {
  std::string root = root_;
  while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
  for (std::string at = dir;; at = platform::parentDir(at)) {
    if (!platform::isOwnEntry(at, platform::EntryKind::dir)) return false;
    if (at == root) return true;
    if (at.size() <= root.size()) return false;  // not below the data folder
  }
}

Status CareStore::load(const std::string& caseId, sharedCase* out) const {
  if (!careIdValid(caseId)) return Status::error(kCareBadCaseId);
  // The record is read through the case's folder: a link in its place would lead
  // anywhere on the disk.
  std::string text;
  if (!platform::isOwnEntry(caseDir(caseId), platform::EntryKind::dir) ||
      !platform::readFile(caseFile(caseId), &text)) {
    return Status::error(kCareCaseMissing);
  }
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

std::vector<caseSummary> CareStore::list() {
  std::vector<platform::DirEntry> entries;
  std::vector<caseSummary> summaries;
  if (!platform::listDir(casesDir(), &entries)) return summaries;
  for (const auto& entry : entries) {
    if (!entry.isDir) continue;
    sharedCase record;
    const Status loaded = load(entry.name, &record);
    if (loaded) {
      summaries.push_back(summaryOf(record));
    } else if (loaded.message() == kCareCaseExpired) {
      // Expired data has no reader left; it goes now rather than waiting for a start.
      (void)removeCase(entry.name);
    }
  }
  std::sort(summaries.begin(), summaries.end(),
            [](const caseSummary& a, const caseSummary& b) { return a.createdAt > b.createdAt; });
  return summaries;
}

std::vector<std::string> CareStore::draftFiles(const std::string& caseId) const {
  std::vector<std::string> files;
  const std::string dir = draftsDir(caseId);
  std::vector<platform::DirEntry> entries;
  if (!platform::isOwnEntry(dir, platform::EntryKind::dir) || !platform::listDir(dir, &entries)) {
    return files;
  }
  for (const auto& entry : entries) {
    if (files.size() >= kMaxDrafts) break;
    if (!entry.isFile || !endsWith(entry.name, ".json") || startsWith(entry.name, kTempPrefix)) {
      continue;
    }
    const std::string path = platform::joinPath(dir, entry.name);
    if (platform::isOwnEntry(path, platform::EntryKind::file)) files.push_back(path);
  }
  return files;
}

Status CareStore::removeCase(const std::string& caseId) const {
  if (!careIdValid(caseId)) return Status::error(kCareBadCaseId);
  const std::string dir = caseDir(caseId);
  const platform::EntryKind kind = platform::entryKind(dir);
  if (kind == platform::EntryKind::missing) return Status::ok();
  // A link or anything else in a case's place goes itself; nothing it points to does.
  if (kind != platform::EntryKind::dir) return platform::removeFile(dir);
  std::string suffix;
  if (Status drawn = careRandomHex(kTempSuffixBytes, &suffix); !drawn) return drawn;
  const std::string removing = platform::joinPath(casesDir(), kRemovingPrefix + caseId + "-" + suffix);
  // The rename is the point of no return: from here on no route sees the case.
  if (Status moved = platform::movePath(dir, removing); !moved) return moved;
  return platform::removeTree(removing);
}

Status newCareStore(const std::string& root, std::shared_ptr<CareStore>* out) {
  const std::string cases = platform::joinPath(root, kCasesDir);
  if (Status made = platform::makeDirs(cases); !made) return made;
  const std::string tokenPath = platform::joinPath(root, kTokenFile);
  // What another account could have prepared before the first start: the folder, its
  // cases folder, the lanes and the token. Ours are narrowed, theirs refused.
  for (const std::string& path : {root, cases, platform::joinPath(root, kLanesDir), tokenPath}) {
    if (Status kept = careKeepPrivate(path); !kept) return kept;
  }

  std::string text;
  bool notFound = false;
  if (Status read = platform::readFile(tokenPath, &text, &notFound); !read && !notFound) {
    return read;
  }
  // A file that holds no whole token is what a crash during an older version's first
  // write left (empty or cut short); no extension can hold a token from it, and the
  // extension reads the file afresh for every call, so a new one harms nobody and saves
  // the user from a start that fails until the file is deleted by hand.
  if (notFound || careTrimmed(text).size() != CareStore::kTokenLength) {
    if (Status drawn = careRandomHex(CareStore::kTokenLength / 2, &text); !drawn) return drawn;
    if (Status written = careReplaceFile(tokenPath, text); !written) return written;
  }
  std::string token = careTrimmed(text);
  if (token.size() != CareStore::kTokenLength) return Status::error(kCareTokenInvalid);

  auto store = std::make_shared<CareStore>(root, std::move(token));
  // Only one instance builds a store (a second start hands over before this point), so
  // a temporary file or a removal found now belongs to no running request. Only the
  // store's own folders are visited: the data folder may be one that the user chose
  // and that holds other files.
  sweepTemporaries(root, /*exactNamesOnly=*/true);
  sweepTemporaries(platform::joinPath(root, kLanesDir));
  narrowFiles(platform::joinPath(root, kLanesDir));
  std::vector<platform::DirEntry> entries;
  if (platform::listDir(cases, &entries)) {
    for (const auto& entry : entries) {
      const std::string dir = platform::joinPath(cases, entry.name);
      if (entry.isDir && startsWith(entry.name, kRemovingPrefix) &&
          platform::isOwnEntry(dir, platform::EntryKind::dir)) {
        (void)platform::removeTree(dir);
        continue;
      }
      if (!entry.isDir || !careIdValid(entry.name)) continue;
      sweepFolder(dir);
      sweepFolder(platform::joinPath(dir, kDraftsDir));
    }
  }
  (void)store->list();  // removes the cases that expired while the host was not running
  *out = std::move(store);
  return Status::ok();
}
