/*
 * Keeps dated, compressed copies of the app's document in a folder of their own, serves them over
 * HTTP and thins out old ones. An Upload compresses the body as it arrives; save() then reads the
 * packed text back through BodyShape, writes the data file, then the meta file that makes the copy
 * visible, and calls rotate(). Listing and rotation work from the meta files, while read() unpacks
 * the data file. mu_ guards the folder, and a separate mutex guards the count of running uploads,
 * which the sinks share. open() prepares the folder and clears what broken writes left behind.
 */
#include "care_backups.h"

#include <zlib.h>

#include <algorithm>
#include <istream>
#include <map>
#include <set>
#include <streambuf>
#include <utility>

#include <nlohmann/json.hpp>

#include "address.h"
#include "case_store.h"
#include "ids.h"
#include "json.h"
#include "platform/platform.h"

namespace {

// open() cuts this suffix off by its length, written as 3, and list() does the same for the meta
// suffix with 5. Change those numbers together with the texts.
constexpr const char* kDataSuffix = ".gz";
constexpr const char* kMetaSuffix = ".json";
// Marks files that are still being written: open() deletes them and list() passes over them.
constexpr const char* kTempPrefix = ".write-";
// Limit for reading a meta file back in parseMeta(), not for the document itself.
constexpr std::size_t kMaxMetaBytes = 4096;
constexpr std::size_t kMaxSavedAtChars = 40;
constexpr int kMaxUploads = 2;
// A fixed nine hours, 32400 seconds, so that days and weeks change at midnight in Seoul and not at
// midnight UTC.
constexpr std::int64_t kSeoulOffsetSeconds = 9 * 3600;
// The JSON numbers a page can hand over exactly.
constexpr std::int64_t kMaxRevision = (std::int64_t{1} << 53) - 1;
// Speed over the last few percent: a whole document is compressed on the server's I/O
// thread as it arrives, and JSON shrinks well even at the fastest level.
constexpr int kGzipLevel = Z_BEST_SPEED;
// Used for writing and for reading alike, so the reader accepts just the format that the writer
// makes.
constexpr int kGzipWindow = 15 + 16;  // gzip wrapping

// substr cuts at the end of the text, so a text shorter than the prefix compares unequal and needs
// no length test.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  // The length test comes first, because the subtraction would wrap round for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// --- Compression ------------------------------------------------------------------------

class Deflater {
 public:
  // Two flags, because they part later: ok_ falls when compressing fails, while started_ remembers
  // that zlib's state must still be released.
  Deflater() {
    ok_ = deflateInit2(&z_, kGzipLevel, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    started_ = ok_;
  }
  ~Deflater() {
    if (started_) deflateEnd(&z_);
  }
  // The zlib state has one owner. A copy would release it a second time.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool add(std::string_view piece) { return pump(piece, Z_NO_FLUSH); }
  bool finish() { return pump({}, Z_FINISH); }
  bool ok() const { return ok_; }
  // Returned by reference so that callers can move the packed text out once finish() has
  // succeeded.
  std::string& out() { return out_; }

 private:
  // Feeds one piece to zlib and collects the output. After a failure each later call returns false
  // at once, so callers may ignore the result of add() and look at finish() alone.
  bool pump(std::string_view piece, int flush) {
    if (!ok_) return false;
    // zlib's field is not const, but the input is just read.
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z_.avail_in = static_cast<uInt>(piece.size());
    unsigned char buffer[16384];
    for (;;) {
      z_.next_out = buffer;
      z_.avail_out = sizeof buffer;
      const int result = deflate(&z_, flush);
      if (result == Z_STREAM_ERROR) return ok_ = false;
      out_.append(reinterpret_cast<char*>(buffer), sizeof buffer - z_.avail_out);
      // When finishing, the loop runs until zlib reports the end of the stream. Otherwise the
      // input must be used up and the buffer not full: a buffer filled to its last byte may mean
      // that more output is waiting, so another round is made.
      if (flush == Z_FINISH ? result == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) {
        return true;
      }
    }
  }

  z_stream z_{};
  bool ok_ = false;
  bool started_ = false;
  std::string out_;
};

// Reads a gzip text back as a stream, so that a document is checked without being held
// whole a second time. Fails (the stream goes bad) on damaged input or past `maxBytes`.
class InflateBuf : public std::streambuf {
 public:
  // Keeps a pointer into the packed text and no copy, so that text must outlive this object.
  InflateBuf(std::string_view packed, std::size_t maxBytes) : maxBytes_(maxBytes) {
    ok_ = inflateInit2(&z_, kGzipWindow) == Z_OK;
    started_ = ok_;
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z_.avail_in = static_cast<uInt>(packed.size());
  }
  ~InflateBuf() override {
    if (started_) inflateEnd(&z_);
  }
  // Whether the whole gzip member was read, intact, and nothing follows it.
  bool complete() const { return ok_ && ended_ && z_.avail_in == 0; }
  std::size_t produced() const { return produced_; }

 protected:
  int_type underflow() override {
    // Unread bytes remain, so nothing new may be unpacked over them.
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!ok_ || ended_) return traits_type::eof();
    z_.next_out = reinterpret_cast<Bytef*>(buffer_);
    z_.avail_out = sizeof buffer_;
    // zlib can take in input, such as the gzip header, without giving any output. Returning then
    // would look like the end of the text, so the loop goes on until there is a byte, the end or
    // an error.
    while (z_.avail_out == sizeof buffer_) {
      const int result = inflate(&z_, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      // Input that stops too early ends up here as well, because zlib then reports that it can
      // make no progress.
      if (result != Z_OK) {
        ok_ = false;
        return traits_type::eof();
      }
    }
    const std::size_t got = sizeof buffer_ - z_.avail_out;
    produced_ += got;
    // Counted after each block, so at most one buffer is unpacked beyond the limit, and that block
    // is not handed to the reader.
    if (produced_ > maxBytes_) {
      ok_ = false;
      return traits_type::eof();
    }
    // The stream can end without giving another byte, for instance when just the trailer was left
    // to read.
    if (got == 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  z_stream z_{};
  bool ok_ = false;
  bool started_ = false;
  bool ended_ = false;
  std::size_t maxBytes_;
  std::size_t produced_ = 0;
  char buffer_[16384];
};

// --- The body's shape ---------------------------------------------------------------------

// Checks {revision, savedAt, data} on the stream: exactly these three keys, an integer
// revision, a time stamp, a document object whose `schema`, when present, is 2 and whose
// `members` and `rows`, when present, are arrays; counts recipients and rows on the way.
class BodyShape : public nlohmann::json_sax<CareJson> {
 public:
  bool null() override { return value(Kind::other); }
  bool boolean(bool) override { return value(Kind::other); }
  // The parser hands negative numbers to this method. The first argument matters for the revision
  // alone, so negative numbers deeper in the document pass.
  bool number_integer(number_integer_t v) override { return number(v >= 0, static_cast<std::int64_t>(v)); }
  bool number_unsigned(number_unsigned_t v) override {
    // A revision above 2^53 - 1 is refused, since a page's JSON numbers could not hold it exactly.
    return number(v <= static_cast<number_unsigned_t>(kMaxRevision), static_cast<std::int64_t>(v));
  }
  // A revision written as 3.0 arrives here and is refused, because it does not count as an
  // integer.
  bool number_float(number_float_t, const string_t&) override { return value(Kind::other); }
  bool string(string_t& text) override {
    if (depth_ == 1 && top_ == "savedAt") savedAt = text;
    return value(Kind::text);
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    // Judged before the depth grows, so a container is checked at the level where it stands and
    // not at the level of its contents.
    if (!value(Kind::object)) return false;
    ++depth_;
    return depth_ <= kCareMaxDepth;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) {
      if (name != "revision" && name != "savedAt" && name != "data") return false;
      // A repeated key ends the parse. Otherwise a second "data" could follow one that had already
      // been counted.
      if (!seen_.insert(name).second) return false;
      top_ = name;
    } else if (depth_ == 2 && top_ == "data") {
      inner_ = name;
    }
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (!value(Kind::array)) return false;
    ++depth_;
    return depth_ <= kCareMaxDepth;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  // Meant for after a successful parse. Three seen keys are all three, since key() admits no
  // others and no repeats; value() has already made sure that data is an object.
  bool whole() const {
    return seen_.size() == 3 && revisionSet_ && !savedAt.empty() &&
           savedAt.size() <= kMaxSavedAtChars && validTime(savedAt);
  }

  std::int64_t revision = 0;
  std::string savedAt;
  std::int64_t members = 0;
  std::int64_t rows = 0;

 private:
  enum class Kind { object, array, text, number, other };

  static bool validTime(const std::string& text) {
    CareTime ignored;
    return careParseTime(text, &ignored);
  }

  bool number(bool fits, std::int64_t v) {
    if (depth_ == 1 && top_ == "revision") {
      if (!fits) return false;
      revision = v;
      revisionSet_ = true;
    }
    // Another number than 2 stops the parse here, and a schema that is a text stops it in value().
    if (depth_ == 2 && top_ == "data" && inner_ == "schema" && v != 2) return false;
    return value(Kind::number);
  }

  // Every value, as it begins, against where it stands.
  bool value(Kind kind) {
    // Depth 0 is outside the document, so a body that is an array or a bare number fails on its
    // first token.
    if (depth_ == 0) return kind == Kind::object;
    if (depth_ == 1) {
      if (top_ == "revision") return kind == Kind::number;
      if (top_ == "savedAt") return kind == Kind::text;
      return kind == Kind::object;  // data
    }
    if (top_ != "data") return true;
    if (depth_ == 2) {
      if (inner_ == "members" || inner_ == "rows") return kind == Kind::array;
      if (inner_ == "schema") return kind == Kind::number;
      return true;
    }
    // The body is depth 1, data depth 2 and the array depth 3, so its elements begin at depth 3.
    // With "members":[{"a":1},{"a":2}] the two objects add 2, while their fields at depth 4 add
    // nothing.
    if (depth_ == 3 && inner_ == "members") ++members;
    if (depth_ == 3 && inner_ == "rows") ++rows;
    return true;
  }

  int depth_ = 0;
  std::string top_;
  std::string inner_;
  std::set<std::string> seen_;
  bool revisionSet_ = false;
};

// --- One upload ---------------------------------------------------------------------------

class Upload : public BodySink {
 public:
  // Takes one of the upload slots on creation and gives it back on destruction. Count and mutex
  // are held by shared pointer, so a sink may outlive the CareBackups object that made it.
  Upload(std::shared_ptr<int> running, std::shared_ptr<std::mutex> mu)
      : running_(std::move(running)), mu_(std::move(mu)) {
    std::lock_guard lock(*mu_);
    if (*running_ >= kMaxUploads) {
      busy_ = true;
    } else {
      ++*running_;
    }
  }
  ~Upload() override {
    // A busy upload never took a slot, so it must not give one back.
    if (busy_) return;
    std::lock_guard lock(*mu_);
    --*running_;
  }

  void take(std::string_view piece) override {
    // The body of a busy upload is dropped, which is why save() has to ask busy() before it looks
    // at anything else.
    if (busy_) return;
    // The server stops a body past the cap; one given whole (not streamed) is held to
    // the same cap here.
    bytes_ += piece.size();
    if (bytes_ > kCareBackupMaxBytes) {
      tooLarge_ = true;
      return;
    }
    // A failure here is not lost: the packer remembers it and finish() reports it.
    if (!tooLarge_) packer_.add(piece);
  }

  bool busy() const { return busy_; }
  bool tooLarge() const { return tooLarge_; }
  // Size of the text as received, before compression.
  std::size_t bytes() const { return bytes_; }
  // The gzip text, once; false when compressing failed.
  bool finish(std::string* out) {
    if (!packer_.finish()) return false;
    *out = std::move(packer_.out());
    return true;
  }

 private:
  std::shared_ptr<int> running_;
  std::shared_ptr<std::mutex> mu_;
  bool busy_ = false;
  bool tooLarge_ = false;
  std::size_t bytes_ = 0;
  Deflater packer_;
};

// Serves the meta file as well as the answers of the list and of a save, so a field changed here
// changes all of them and has to match parseMeta().
CareJson toJson(const careBackup& copy) {
  return CareJson{{"id", copy.id},         {"savedAt", copy.savedAt}, {"revision", copy.revision},
                  {"bytes", copy.bytes},   {"members", copy.members}, {"rows", copy.rows},
                  {"storedAt", copy.storedAt}};
}

bool parseMeta(const std::string& text, careBackup* out) {
  CareJson value;
  if (!careParse(text, kMaxMetaBytes, &value)) return false;
  CareRecord record;
  record.text("id", &out->id)
      .text("savedAt", &out->savedAt)
      .integer("revision", &out->revision)
      .integer("bytes", &out->bytes)
      .integer("members", &out->members)
      .integer("rows", &out->rows)
      .text("storedAt", &out->storedAt)
      .ignoreUnknown();
  CareTime stored;
  // storedAt must be readable as a time, because list() and rotate() parse it again and ignore the
  // result.
  return careDecode(&value, record) && careIdValid(out->id) && careParseTime(out->storedAt, &stored);
}

std::int64_t seoulDay(CareTime time) {
  const std::int64_t local = time.seconds + kSeoulOffsetSeconds;
  // Rounds down before 1970 too. 15:00 UTC on 1970-01-01 is 54000 + 32400 = 86400, which is day 1
  // in Seoul; a local time of -1 gives (-1 - 86399) / 86400 = -1, where plain division would give
  // 0.
  return local >= 0 ? local / 86'400 : (local - 86'399) / 86'400;
}

// 1970-01-01 was a Thursday: day + 3 counts from the Monday before it.
std::int64_t seoulWeek(CareTime time) {
  const std::int64_t shifted = seoulDay(time) + 3;
  // Day 0 gives 3 / 7 = week 0. Monday, 5 January 1970, is day 4 and gives 7 / 7 = week 1; the
  // Sunday before it gives 6 / 7 and stays in week 0.
  return shifted >= 0 ? shifted / 7 : (shifted - 6) / 7;
}

}  // namespace

// --- Rotation -----------------------------------------------------------------------------

std::vector<std::string> careBackupsToRemove(std::vector<careBackupStamp> copies, CareTime now) {
  // Newest first, so the first copy met for a day or a week is its latest. The id settles equal
  // times, which makes the choice the same on each run.
  std::sort(copies.begin(), copies.end(), [](const careBackupStamp& a, const careBackupStamp& b) {
    return a.storedAt != b.storedAt ? a.storedAt > b.storedAt : a.id > b.id;
  });
  std::set<std::string> keep;
  std::set<std::int64_t> days, weeks;
  const std::int64_t thisWeek = seoulWeek(now);
  for (const auto& copy : copies) {
    const std::int64_t day = seoulDay(copy.storedAt);
    // Counts days that have a copy, not calendar days, so a gap uses up nothing. Of copies made at
    // 09:00, 12:00 and 18:00 on one day, this rule keeps the one from 18:00.
    if (days.size() < static_cast<std::size_t>(kCareBackupDays) && days.insert(day).second) {
      keep.insert(copy.id);
    }
    const std::int64_t week = seoulWeek(copy.storedAt);
    // Weeks, unlike days, are counted back from now, so an old week drops out even when few copies
    // exist. A copy may be kept by both rules.
    if (thisWeek - week < kCareBackupWeeks && weeks.insert(week).second) keep.insert(copy.id);
  }
  // The newest copy stays whatever the two rules above decided.
  if (!copies.empty()) keep.insert(copies.front().id);
  std::vector<std::string> remove;
  for (const auto& copy : copies) {
    if (!keep.count(copy.id)) remove.push_back(copy.id);
  }
  return remove;
}

Status careGzip(std::string_view text, std::string* out) {
  Deflater packer;
  if (!packer.add(text) || !packer.finish()) return Status::error(kCareBackupFailed);
  *out = std::move(packer.out());
  return Status::ok();
}

Status careGunzip(std::string_view packed, std::size_t maxBytes, std::string* out) {
  InflateBuf source(packed, maxBytes);
  std::istream in(&source);
  std::string text;
  char buffer[16384];
  // The last block is usually short: read() then fails but gcount() still tells how much came. A
  // text of 20000 bytes gives 16384, then 3616 with a failed read, then 0, which ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  // The stream ends in the same way for a finished text, damaged input and one over the limit.
  // Only this test tells them apart, and out stays untouched on failure.
  if (!source.complete()) return Status::error(kCareBackupUnreadable);
  *out = std::move(text);
  return Status::ok();
}

// --- The store of copies ------------------------------------------------------------------

CareBackups::CareBackups(std::string dataDir, std::function<CareTime()> now)
    : dir_(platform::joinPath(dataDir, kCareBackupsFolder)),
      now_(std::move(now)),
      uploads_(std::make_shared<int>(0)),
      uploadsMu_(std::make_shared<std::mutex>()) {}

Status CareBackups::open() {
  std::lock_guard lock(mu_);
  if (Status made = platform::makeDirs(dir_); !made) return made;
  if (Status narrowed = careKeepPrivate(dir_); !narrowed) return narrowed;
  std::vector<platform::DirEntry> entries;
  if (Status listed = platform::listDir(dir_, &entries); !listed) return listed;
  // All meta names are gathered before anything is deleted, because the listing may name a data
  // file before its meta file.
  std::set<std::string> metas;
  for (const auto& entry : entries) {
    if (entry.isFile && endsWith(entry.name, kMetaSuffix)) metas.insert(entry.name);
  }
  for (const auto& entry : entries) {
    const std::string path = platform::joinPath(dir_, entry.name);
    // Folders and entries that fail the ownership check are left alone, neither deleted nor
    // changed.
    if (!entry.isFile || !platform::isOwnEntry(path, platform::EntryKind::file)) continue;
    // A write that a crash cut short, or a copy whose meta never followed it.
    const bool temporary = startsWith(entry.name, kTempPrefix);
    // For "x.gz" the name to look for is "x.json". The opposite case, a meta file without data, is
    // left here and passed over by list().
    const bool orphan = endsWith(entry.name, kDataSuffix) &&
                        !metas.count(entry.name.substr(0, entry.name.size() - 3) + kMetaSuffix);
    if (temporary || orphan) {
      (void)platform::removeFile(path);
    } else {
      (void)platform::keepPrivate(path);
    }
  }
  return Status::ok();
}

std::shared_ptr<BodySink> CareBackups::newUpload() {
  return std::make_shared<Upload>(uploads_, uploadsMu_);
}

// Returns true once it has filled in the refusal, and the caller must then stop. The Host is
// tested first and answered in plain text; the second refusal is JSON.
bool CareBackups::refuses(const HttpRequest& header, HttpAnswer& answer) const {
  if (header.headers.get("Host") != kLocalHost) {
    plainText(answer, 403, "Host not allowed");
    return true;
  }
  if (!careFromLocalApp(header.headers)) {
    careError(answer, 403, kCareBackupForbidden);
    return true;
  }
  return false;
}

void CareBackups::handle(const HttpRequest& request, HttpAnswer& answer) {
  if (refuses(request, answer)) return;
  const std::string& path = request.path;
  const std::string& method = request.method;
  if (path == kCareBackupsPath && method == "POST") return save(request, answer);
  if (path == kCareBackupsPath && method == "GET") {
    CareJson copies = CareJson::array();
    for (const auto& copy : list()) copies.push_back(toJson(copy));
    careJSON(answer, 200, CareJson{{"backups", std::move(copies)}});
    return;
  }
  const std::string prefix = std::string(kCareBackupsPath) + "/";
  if (method == "GET" && startsWith(path, prefix)) {
    const std::string id = path.substr(prefix.size());
    // The id becomes part of a file name, so it must pass this test before read() sees it. Any
    // other text falls through to the 404 below.
    if (careIdValid(id)) return read(id, answer);
  }
  careError(answer, 404, "지원하지 않는 요청입니다 (" + method + ")");
}

void CareBackups::save(const HttpRequest& request, HttpAnswer& answer) {
  std::shared_ptr<BodySink> sink = request.sink;
  // Without a sink the whole body is in the request. It goes through a new Upload, so the size
  // limit and the limit on parallel uploads hold for it as well.
  if (!sink) {
    sink = newUpload();
    sink->take(request.body);
  }
  // The request carries the general sink type, and another kind of sink would lack the packed text
  // needed here.
  auto* upload = dynamic_cast<Upload*>(sink.get());
  if (!upload) return careError(answer, 500, kCareBackupFailed);
  // Comes before the other checks, because a busy upload has thrown its pieces away and would
  // otherwise be reported as a bad body.
  if (upload->busy()) return careError(answer, 409, kCareBackupBusy);
  if (upload->tooLarge()) return careError(answer, 413, kCareBackupTooLarge);
  std::string packed;
  if (!upload->finish(&packed)) return careError(answer, 500, kCareBackupFailed);

  // The packed text is read back for the check: what is stored is what was checked.
  BodyShape shape;
  {
    InflateBuf source(packed, kCareBackupMaxBytes);
    std::istream in(&source);
    // The last argument refuses text after the document. It also makes the parser read to the very
    // end, which complete() needs in order to see the gzip trailer.
    const bool parsed = CareJson::sax_parse(in, &shape, nlohmann::json::input_format_t::json, true);
    if (!parsed || !source.complete() || !shape.whole()) {
      return careError(answer, 400, kCareBackupBadBody);
    }
  }
  careBackup copy;
  // The id is made here and not taken from the body, so a page cannot choose the file name or
  // overwrite an earlier copy.
  if (!careUUID(&copy.id)) return careError(answer, 500, kCareBackupFailed);
  copy.savedAt = shape.savedAt;
  copy.revision = shape.revision;
  copy.bytes = static_cast<std::int64_t>(upload->bytes());
  copy.members = shape.members;
  copy.rows = shape.rows;
  // savedAt comes from the page, storedAt from the host's clock. Sorting and rotation go by
  // storedAt, so a wrong clock in the page cannot change which copies are kept.
  copy.storedAt = careTimestamp(now_());

  // Locked from here on, so the slow unpacking and checking above do not hold up lists and reads.
  std::lock_guard lock(mu_);
  // Made again should someone have removed the folder while the host ran.
  if (!platform::makeDirs(dir_) || !careKeepPrivate(dir_)) return careError(answer, 500, kCareBackupFailed);
  const std::string data = platform::joinPath(dir_, copy.id + kDataSuffix);
  if (!careReplaceFile(data, packed)) return careError(answer, 500, kCareBackupFailed);
  // The meta file publishes the copy: written last, it never names a missing one.
  if (!careReplaceFile(platform::joinPath(dir_, copy.id + kMetaSuffix), toJson(copy).dump())) {
    (void)platform::removeFile(data);
    return careError(answer, 500, kCareBackupFailed);
  }
  // Reached after both files are in place: a save that failed never costs an older copy.
  rotate();
  careJSON(answer, 201, toJson(copy));
}

void CareBackups::read(const std::string& id, HttpAnswer& answer) {
  std::string packed;
  {
    // Held for the checks and the read together, so that rotate() cannot delete the files in
    // between. Unpacking happens after the lock is released.
    std::lock_guard lock(mu_);
    const std::string meta = platform::joinPath(dir_, id + kMetaSuffix);
    const std::string data = platform::joinPath(dir_, id + kDataSuffix);
    if (!platform::isOwnEntry(meta, platform::EntryKind::file) ||
        !platform::isOwnEntry(data, platform::EntryKind::file)) {
      return careError(answer, 404, kCareBackupMissing);
    }
    if (!platform::readFile(data, &packed)) return careError(answer, 500, kCareBackupUnreadable);
  }
  std::string text;
  // Unpacked in full before the answer is touched, so a damaged copy gives a clean error and not
  // half a document.
  if (!careGunzip(packed, kCareBackupMaxBytes, &text)) {
    return careError(answer, 500, kCareBackupUnreadable);
  }
  answer.status = 200;
  answer.headers.set("Content-Type", "application/json; charset=utf-8");
  answer.headers.set("Cache-Control", "no-store");
  // This is the body as it was uploaded, with revision and savedAt around the data.
  answer.body = std::move(text);
}

std::vector<careBackup> CareBackups::list() {
  std::lock_guard lock(mu_);
  std::vector<careBackup> copies;
  std::vector<platform::DirEntry> entries;
  // A folder that cannot be listed gives an empty list, not an error.
  if (!platform::listDir(dir_, &entries)) return copies;
  for (const auto& entry : entries) {
    if (!entry.isFile || !endsWith(entry.name, kMetaSuffix) || startsWith(entry.name, kTempPrefix)) {
      continue;
    }
    const std::string id = entry.name.substr(0, entry.name.size() - 5);
    if (!careIdValid(id)) continue;
    const std::string meta = platform::joinPath(dir_, entry.name);
    // Both files must be there, so the list offers no copy whose data is gone.
    if (!platform::isOwnEntry(meta, platform::EntryKind::file) ||
        !platform::isOwnEntry(platform::joinPath(dir_, id + kDataSuffix), platform::EntryKind::file)) {
      continue;
    }
    std::string text;
    careBackup copy;
    // The id inside the file must match the file's name, or the listed id would lead read() to
    // another copy. One bad meta file is skipped and the rest are still listed.
    if (!platform::readFile(meta, &text) || !parseMeta(text, &copy) || copy.id != id) continue;
    copies.push_back(std::move(copy));
  }
  std::sort(copies.begin(), copies.end(), [](const careBackup& a, const careBackup& b) {
    CareTime ta, tb;
    (void)careParseTime(a.storedAt, &ta);
    (void)careParseTime(b.storedAt, &tb);
    // Compares times and not their texts, newest first, with the id for equal times: the same
    // order that the rotation uses.
    return ta != tb ? ta > tb : a.id > b.id;
  });
  return copies;
}

// Runs with mu_ held, after a copy was published.
void CareBackups::rotate() {
  std::vector<platform::DirEntry> entries;
  // Without a listing nothing is removed. The new copy is already stored, so the save still
  // succeeds.
  if (!platform::listDir(dir_, &entries)) return;
  std::vector<careBackupStamp> stamps;
  for (const auto& entry : entries) {
    if (!entry.isFile || !endsWith(entry.name, kMetaSuffix)) continue;
    const std::string path = platform::joinPath(dir_, entry.name);
    std::string text;
    careBackup copy;
    // A meta file that cannot be read or does not match its name gets no stamp, so the rotation
    // neither counts nor deletes it.
    if (!platform::isOwnEntry(path, platform::EntryKind::file) || !platform::readFile(path, &text) ||
        !parseMeta(text, &copy) || copy.id + kMetaSuffix != entry.name) {
      continue;
    }
    careBackupStamp stamp{copy.id, {}};
    (void)careParseTime(copy.storedAt, &stamp.storedAt);
    stamps.push_back(std::move(stamp));
  }
  for (const std::string& id : careBackupsToRemove(std::move(stamps), now_())) {
    // Meta first: a copy half removed is unlisted, and the next start clears its data.
    if (platform::removeFile(platform::joinPath(dir_, id + kMetaSuffix))) {
      (void)platform::removeFile(platform::joinPath(dir_, id + kDataSuffix));
    }
  }
}
