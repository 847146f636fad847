// The host's copies of the center state document, in backups/ of the data folder. The
// page's records live in one browser profile, which a cleared history, a profile reset
// or an eviction empties at once; the page hands its whole document over after its
// first save of a day and at quit, and the host keeps it compressed, owner-only and
// written atomically, so that an emptied page can be given its center back.
//
// Routes (the local front below /api/care-backups, the bridge below
// /browser-bridge/care-backups, which relays here):
//   POST /api/care-backups          body {revision, savedAt, data}, streamed (see
//                                   newUpload), at most kCareBackupMaxBytes
//   GET  /api/care-backups          {backups: [{id, savedAt, revision, bytes, members,
//                                   rows, storedAt}], newest first}
//   GET  /api/care-backups/<id>     the body as it was handed over
// A copy's id is a random UUID of the host's choosing; an id from outside is only ever
// compared with that shape, never used as a path.
//
// Files: <id>.gz (the gzip of the body) and <id>.json (what the listing shows), each
// replaced atomically; the listing shows a copy only when both are there, and the
// meta file is written last, so a crash leaves the previous copies whole and at most a
// data file without meta, which the next start removes.
//
// Thread-safety: the handler and newUpload may be called concurrently; every file
// operation holds the object's own lock (never the case store's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "care_time.h"
#include "http.h"
#include "status.h"

// Far above a real center's document (a few MB for hundreds of recipients and years of
// visits), low enough that a stray upload cannot fill the disk.
inline constexpr std::size_t kCareBackupMaxBytes = 256u << 20;
inline constexpr const char* kCareBackupsFolder = "backups";
inline constexpr const char* kCareBackupsPath = "/api/care-backups";
inline constexpr const char* kCareBackupsBridgePath = "/browser-bridge/care-backups";
// Newest copy of each of the last 14 days that have one, and newest copy of each of the
// last 8 calendar weeks (Monday to Sunday, Asia/Seoul).
inline constexpr int kCareBackupDays = 14;
inline constexpr int kCareBackupWeeks = 8;

inline constexpr const char* kCareBackupForbidden =
    "프로그램 창 또는 허용된 웹앱에서만 백업에 접근할 수 있습니다";
inline constexpr const char* kCareBackupBadBody =
    "백업 자료의 형식을 확인하세요. 저장된 백업은 바뀌지 않았습니다";
inline constexpr const char* kCareBackupTooLarge =
    "백업 자료가 256MB를 넘어 저장하지 않았습니다. 저장된 백업은 바뀌지 않았습니다";
inline constexpr const char* kCareBackupFailed =
    "백업을 저장하지 못했습니다. 저장된 백업은 바뀌지 않았습니다";
inline constexpr const char* kCareBackupBusy =
    "다른 백업을 저장하는 중입니다. 잠시 뒤 다시 시도하세요. 저장된 백업은 바뀌지 않았습니다";
inline constexpr const char* kCareBackupMissing = "그 백업이 없거나 이미 정리되었습니다";
inline constexpr const char* kCareBackupUnreadable = "백업을 읽지 못했습니다";

// One kept copy as the listing shows it.
struct careBackup {
  std::string id;
  std::string savedAt;   // the page's time of its last save, as it sent it
  std::int64_t revision = 0;
  std::int64_t bytes = 0;    // the body's size before compression
  std::int64_t members = 0;  // recipients in the document
  std::int64_t rows = 0;     // attendance rows (visits)
  std::string storedAt;  // the host's time of receipt; rotation goes by it
};

// Which copies rotation removes at `now`: all but the newest copy of each of the
// kCareBackupDays most recent days that have one, and the newest of each of the
// kCareBackupWeeks calendar weeks up to `now`'s (days and weeks of Asia/Seoul). The
// newest copy is always kept.
struct careBackupStamp {
  std::string id;
  CareTime storedAt;
};
std::vector<std::string> careBackupsToRemove(std::vector<careBackupStamp> copies, CareTime now);

// gzip of `text`, and back; inflate fails past `maxBytes` of output.
Status careGzip(std::string_view text, std::string* out);
Status careGunzip(std::string_view packed, std::size_t maxBytes, std::string* out);

class CareBackups {
 public:
  // Over `dataDir`/backups; `now` is the clock of receipt and rotation (tests pass
  // their own).
  CareBackups(std::string dataDir, std::function<CareTime()> now = CareTime::now);

  // Creates the folder (owner-only) and removes what interrupted writes left.
  Status open();

  // A sink for one upload's body: compresses as the pieces arrive, so nothing but the
  // compressed text is held. At most two uploads run at a time; a third is answered
  // kCareBackupBusy.
  std::shared_ptr<BodySink> newUpload();

  // The app side's header checks of the case exchange: Host exactly the local address,
  // and the local Origin (or, with no Origin at all, a Referer of the local origin).
  // Fills the refusal and answers true.
  bool refuses(const HttpRequest& header, HttpAnswer& answer) const;

  // Every route below kCareBackupsPath; runs `refuses` first. A POST whose body was not
  // streamed (tests, small bodies) is read from `request.body`.
  void handle(const HttpRequest& request, HttpAnswer& answer);

  // The kept copies, newest first.
  std::vector<careBackup> list();

  std::string folder() const { return dir_; }

 private:
  void save(const HttpRequest& request, HttpAnswer& answer);
  void read(const std::string& id, HttpAnswer& answer);
  void rotate();

  std::string dir_;
  std::function<CareTime()> now_;
  std::mutex mu_;
  std::shared_ptr<int> uploads_;  // running uploads, under uploadsMu_
  std::shared_ptr<std::mutex> uploadsMu_;
};
