// The AI drafting service: its state, the local settings routes and the drafting run.
// The pure checks are in ai_check.cpp, the request template in ai_template.cpp and the
// settings page in ai_page.cpp.
#include "ai.h"

#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "care_time.h"
#include "front.h"
#include "ids.h"
#include "json.h"
#include "platform/platform.h"

namespace {

// --- Messages ------------------------------------------------------------------------------
constexpr const char* kForbidden = "Forbidden";
constexpr const char* kNoSetting = "지원하지 않는 설정입니다";
constexpr const char* kLimitRange = "1,024~16,384 사이의 정수를 입력하세요";
constexpr const char* kLimitBusy = "현재 작성이 끝난 뒤 변경하세요";
constexpr const char* kKeyInvalid = "API 키 입력을 확인하세요";
constexpr const char* kSetupBusy = "API 실행이 끝난 뒤 설정하세요";
constexpr const char* kNoModels = "사용 가능한 모델을 확인하지 못했습니다";
constexpr const char* kWorkRunning = "작업이 진행 중입니다";
constexpr const char* kSelectInvalid = "모델·작성 지침 입력을 확인하세요";
constexpr const char* kKeyInGuidelines = "작성 지침에 API 키를 넣지 마세요";
constexpr const char* kModelNotListed = "조회한 목록의 모델을 선택하세요";
constexpr const char* kNoBridgeRoute = "지원하지 않는 API 시험 요청입니다";
constexpr const char* kBadRequestId = "실행 연결값을 확인하세요";
constexpr const char* kRequestIdReused = "같은 실행 연결값에 다른 자료를 사용할 수 없습니다";
constexpr const char* kDraftRunning = "다른 API 요청이 진행 중입니다. 중복 실행하지 않았습니다";
constexpr const char* kNotConfigured = "PC 안의 API 설정에서 키와 모델을 먼저 설정하세요";
constexpr const char* kModelChanged =
    "미리보기 후 모델 설정이 바뀌었습니다. 다시 미리보기를 준비하세요";
constexpr const char* kKeyInInput =
    "전송 자료에 API 키가 포함돼 있어 요청하지 않았습니다. 전사문·자료를 확인하세요";
constexpr const char* kTemplateBroken = "요청 양식을 준비하지 못했습니다";
// Added in runDraft to an aiParse error only. By then the model has answered, so the text warns
// that tokens may already be spent; a failed call carries its own message instead.
constexpr const char* kCheckSuffix = " · 사용 토큰은 발생했을 수 있습니다. 자동 재시도하지 않았습니다";
constexpr const char* kUnsupportedPath = "지원하지 않는 API 경로입니다";
constexpr const char* kCannotBuild = "요청을 준비하지 못했습니다";
constexpr const char* kUnreachable = "API 연결 실패 또는 제한시간 초과. 자동 재시도하지 않았습니다";
constexpr const char* kAnswerUnreadable = "API 응답 크기 또는 수신 상태를 확인하세요";
constexpr const char* kSettingsCsp =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'self'";

// Only this one page of the list is ever requested, and select accepts nothing but ids from it, so
// a model beyond the page cannot be chosen. call compares the path as a whole string, query
// included.
constexpr const char* kModelsPath = "/v1/models?limit=100";
constexpr const char* kMessagesPath = "/v1/messages";
constexpr const char* kApiVersion = "2023-06-01";
constexpr std::string_view kBridgePrefix = "/browser-bridge/ai";

using Digest = std::array<unsigned char, 32>;

// One entry of the list that setup stores and select checks against. The id is never empty,
// because readModels refuses such an entry; displayName is empty when the list gave none.
struct AiModel {
  std::string id;
  std::string displayName;
};

// A finished drafting run, kept so that a repeated request id gets the same status and body
// without a second paid call. Failures are kept as well as drafts. The hash is that of the
// canonical input and tells a true repeat from an id reused with other material.
struct AiJob {
  Digest hash{};
  int status = 0;
  CareJson result;
};

// The key goes out as a header on each call, so plain http is accepted only where the platform
// recognises a loopback address. The https prefix is compared case-sensitively and must stand at
// the very start.
bool baseAllowed(const std::string& base) {
  return base.rfind("https://", 0) == 0 || platform::isLoopbackHttpUrl(base);
}

// Header values travel as they are: anything but visible ASCII could not be sent as a
// header, or would change what the header line says.
bool headerValueSafe(std::string_view value) {
  // Bytes of multi-byte text fail whether char is signed or not: they are negative, so below 0x21,
  // or else above 0x7e. An empty value passes, which is why call tests for an empty key
  // separately.
  for (char c : value) {
    if (c < 0x21 || c > 0x7e) return false;
  }
  return true;
}

// Whether the key occurs in the input as the model would read it: in the JSON text, or
// in any string or name once its escapes are undone.
bool holdsKey(const CareJson& value, const std::string& key) {
  // Example: a key ab"cd stands in JSON text as ab\"cd, so a search of the text misses it, while
  // this search of the decoded string finds it. The key must not be empty, since an empty needle
  // is found in every string.
  if (value.is_string()) return value.get_ref<const std::string&>().find(key) != std::string::npos;
  if (value.is_object()) {
    for (const auto& [name, item] : value.items()) {
      if (name.find(key) != std::string::npos || holdsKey(item, key)) return true;
    }
  }
  if (value.is_array()) {
    for (const CareJson& item : value) {
      if (holdsKey(item, key)) return true;
    }
  }
  return false;
}

// {"data": [model entries]} of the model list; false when it is not that, or empty.
bool readModels(const std::string& body, std::vector<AiModel>* out) {
  CareJson doc;
  if (!careParse(body, kAiAnswerBodyBytes, &doc) || !doc.is_object()) return false;
  const auto data = doc.find("data");
  if (data == doc.end() || !data->is_array()) return false;
  std::vector<AiModel> models;
  // One malformed entry rejects the whole list, and out is written only at the end, so a caller
  // never sees a partial list. A missing or null display_name is accepted; one of another type is
  // not.
  for (const CareJson& item : *data) {
    if (!item.is_object()) return false;
    const auto id = item.find("id");
    const auto name = item.find("display_name");
    if (id == item.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
      return false;
    }
    AiModel model{id->get<std::string>(), {}};
    if (name != item.end() && !name->is_null()) {
      if (!name->is_string()) return false;
      model.displayName = name->get<std::string>();
    }
    models.push_back(std::move(model));
  }
  if (models.empty()) return false;
  *out = std::move(models);
  return true;
}

CareJson modelsJson(const std::vector<AiModel>& models) {
  CareJson list = CareJson::array();
  for (const AiModel& model : models) {
    CareJson entry = CareJson::object();
    entry["id"] = model.id;
    entry["display_name"] = model.displayName;
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace

// Holds the settings and the finished runs, and admits one drafting run at a time. Handlers take
// the lock for short checks and updates and release it before calling the model API; busy_ stands
// in for the lock during a run, when settings changes are refused.
class AiService {
 public:
  AiService(int outputLimit, AiOptions options)
      : options_(std::move(options)), outputLimit_(outputLimit) {}
  AiService(const AiService&) = delete;
  AiService& operator=(const AiService&) = delete;

  void local(const HttpRequest& request, HttpAnswer& answer);
  void browser(const HttpRequest& request, HttpAnswer& answer);

 private:
  // The HTTP status and JSON body of a run, success or failure alike, so that draft can record and
  // send every result in the same way.
  struct Outcome {
    int status = 0;
    CareJson body;
  };

  CareJson status();
  void setOutputLimit(const HttpRequest& request, HttpAnswer& answer);
  void setup(const HttpRequest& request, HttpAnswer& answer);
  void select(const HttpRequest& request, HttpAnswer& answer);
  void draft(const HttpRequest& request, HttpAnswer& answer);
  Outcome runDraft(CareJson input, const std::string& requestId, const std::string& key,
                   const std::string& model, const std::string& guidelines, int outputLimit);
  void record(const std::string& requestId, const Digest& hash, const Outcome& outcome);

  // The one way to the model API; "" in `error` and the body in `out` on success.
  bool call(const std::string& key, const std::string& method, const std::string& path,
            const std::string& body, std::string* out, std::string* error) const;

  // Constant after construction, so call reads it without taking the lock.
  const AiOptions options_;

  // Guards all the fields below it. It is not recursive: status and record take it themselves and
  // must not be called with it held.
  std::mutex mu_;
  int outputLimit_;
  std::string key_;
  std::string model_;
  // Sent with each draft as part of the input, but left out when empty.
  std::string guidelines_;
  std::vector<AiModel> models_;
  // Set by draft once all its checks have passed and cleared by record. Between the two, the
  // output limit, key, model and guidelines cannot change.
  bool busy_ = false;
  std::map<std::string, AiJob> jobs_;
  // Holds the same ids as jobs_, which is sorted by id and so cannot tell which run is oldest.
  // Both are changed together in record.
  std::deque<std::string> order_;  // request ids, oldest first
};

// --- Model API -----------------------------------------------------------------------------

bool AiService::call(const std::string& key, const std::string& method, const std::string& path,
                     const std::string& body, std::string* out, std::string* error) const {
  // Method and path must match as a pair: a POST to the model list or a GET of the messages path
  // is refused before the key is put into any request.
  const bool models = method == "GET" && path == kModelsPath;
  const bool messages = method == "POST" && path == kMessagesPath;
  if (!models && !messages) {
    *error = kUnsupportedPath;
    return false;
  }
  if (key.empty() || !headerValueSafe(key)) {
    *error = kCannotBuild;
    return false;
  }
  platform::HttpsCall request;
  request.method = method;
  request.url = options_.apiBase + path;
  request.headers = {{"x-api-key", key},
                     {"anthropic-version", kApiVersion},
                     {"Content-Type", "application/json"}};
  if (messages) request.body = body;
  request.timeout = options_.callTimeout;
  request.maxBodyBytes = kAiAnswerBodyBytes;
  platform::HttpsAnswer answer;
  // The platform's own error text is not passed on: the user needs to know only that the
  // call failed and was not repeated.
  bool bodyFailed = false;
  if (!platform::httpsRequest(request, &answer, &bodyFailed)) {
    *error = bodyFailed ? kAnswerUnreadable : kUnreachable;
    return false;
  }
  // Anything outside 200 to 299 is a failure, redirects included. aiRefusal gets the key along
  // with the answer's status and body to word the message.
  if (answer.status < 200 || answer.status > 299) {
    *error = aiRefusal(answer.status, answer.body, key);
    return false;
  }
  *out = std::move(answer.body);
  return true;
}

// --- Local routes --------------------------------------------------------------------------

CareJson AiService::status() {
  std::lock_guard lock(mu_);
  CareJson value = CareJson::object();
  value["available"] = true;
  // True only after both setup and select have succeeded; a new setup makes it false again,
  // because it clears the model. The key itself is never part of this answer.
  value["configured"] = !key_.empty() && !model_.empty();
  value["model"] = model_;
  value["running"] = busy_;
  value["maxOutputTokens"] = outputLimit_;
  return value;
}

// Writes the 403 itself, so a caller only has to stop on true. The two headers are set before the
// decision and therefore stand on refusals too. Only the GET of the settings page may lack an
// Origin; every other request must be a POST carrying the local one, so a GET of /__api/setup gets
// 403, not 404.
bool aiLocalRefuses(const HttpRequest& header, HttpAnswer& answer) {
  answer.headers.set("Cache-Control", "no-store");
  answer.headers.set("Referrer-Policy", "no-referrer");
  const bool hasOrigin = header.headers.has("Origin");
  const std::string origin = header.headers.get("Origin");
  // The settings page may be opened from the address bar, which sends no Origin.
  const bool settingsPage = header.method == "GET" && header.path == "/__api/settings";
  const bool refused = header.headers.get("Host") != kLocalHost ||
                       (settingsPage ? hasOrigin && origin != kLocalOrigin
                                     : !hasOrigin || origin != kLocalOrigin || header.method != "POST");
  if (refused) plainText(answer, 403, kForbidden);
  return refused;
}

void AiService::local(const HttpRequest& request, HttpAnswer& answer) {
  if (aiLocalRefuses(request, answer)) return;
  if (request.method == "GET" && request.path == "/__api/settings") {
    std::string page(aiSettingsPage());
    // The limit is copied under the lock so that the page is built without holding it.
    int limit;
    {
      std::lock_guard lock(mu_);
      limit = outputLimit_;
    }
    if (const auto at = page.find("__LIMIT__"); at != std::string::npos) {
      page.replace(at, std::string_view("__LIMIT__").size(), std::to_string(limit));
    }
    answer.status = 200;
    answer.headers.set("Content-Type", "text/html; charset=utf-8");
    answer.headers.set("Content-Security-Policy", kSettingsCsp);
    answer.body = std::move(page);
    return;
  }
  // Only POST requests get this far, as the check at the top has refused other methods, so the
  // paths alone decide. A POST to the settings page itself ends in the 404.
  if (request.path == "/__api/output-limit") return setOutputLimit(request, answer);
  if (request.path == "/__api/setup") return setup(request, answer);
  if (request.path == "/__api/select") return select(request, answer);
  careError(answer, 404, kNoSetting);
}

void AiService::setOutputLimit(const HttpRequest& request, HttpAnswer& answer) {
  std::int64_t limit = 0;
  bool given = false;
  const Status read =
      careDecode(request.body, CareRecord().integer("limit", &limit, &given), kAiSettingsBodyBytes);
  // A missing limit gets the same answer as one out of range. The comparison is made on the 64-bit
  // value before the cast to int: 4294969344, which is 2^32 + 2048, is refused here instead of
  // being cut down to 2048.
  if (!read || !given || limit < kAiMinOutputLimit || limit > kAiMaxOutputLimit) {
    return careError(answer, 400, kLimitRange);
  }
  std::lock_guard lock(mu_);
  if (busy_) return careError(answer, 409, kLimitBusy);
  outputLimit_ = static_cast<int>(limit);
  careJSON(answer, 200, CareJson{{"limit", outputLimit_}});
}

void AiService::setup(const HttpRequest& request, HttpAnswer& answer) {
  std::string key;
  if (Status read = careDecode(request.body, CareRecord().text("key", &key), kAiSettingsBodyBytes);
      !read) {
    return careError(answer, 400, read.message());
  }
  // Spaces and line ends around a pasted key are dropped first, so the length limits apply to the
  // key proper; white space inside it is still refused.
  key = careTrimmed(key);
  if (key.size() < kAiMinKeyBytes || key.size() > kAiMaxKeyBytes ||
      key.find_first_of(" \t\r\n") != std::string::npos) {
    return careError(answer, 400, kKeyInvalid);
  }
  {
    std::lock_guard lock(mu_);
    if (busy_) return careError(answer, 409, kSetupBusy);
  }
  // The lock is free during the call: a slow model list must not stall status requests.
  std::string body, error;
  // Fetching the list doubles as the test of the key. On any failure the method returns before
  // storing anything, so an earlier key, model and list stay in use.
  if (!call(key, "GET", kModelsPath, {}, &body, &error)) return careError(answer, 400, error);
  std::vector<AiModel> models;
  if (!readModels(body, &models)) return careError(answer, 400, kNoModels);

  std::lock_guard lock(mu_);
  // Checked a second time because a draft may have started with the old key while the lock was
  // free. The fetched list is then dropped and the old settings stay.
  if (busy_) return careError(answer, 409, kWorkRunning);
  key_ = std::move(key);
  model_.clear();  // a new key always needs a new model choice
  models_ = std::move(models);
  careJSON(answer, 200, CareJson{{"models", modelsJson(models_)}});
}

void AiService::select(const HttpRequest& request, HttpAnswer& answer) {
  std::string model, guidelines;
  const Status read = careDecode(
      request.body, CareRecord().text("model", &model).text("guidelines", &guidelines),
      kAiSettingsBodyBytes);
  if (!read || guidelines.size() > kAiMaxGuidelinesBytes) {
    return careError(answer, 400, kSelectInvalid);
  }
  std::lock_guard lock(mu_);
  if (busy_) return careError(answer, 409, kWorkRunning);
  // The empty test matters: find with an empty string matches at 0, so without it all guidelines
  // would be refused before a key is set.
  if (!key_.empty() && guidelines.find(key_) != std::string::npos) {
    return careError(answer, 400, kKeyInGuidelines);
  }
  bool listed = false;
  // Before a successful setup the list is empty, so every choice is refused. An empty model never
  // matches either, as listed ids are not empty.
  for (const AiModel& entry : models_) listed = listed || entry.id == model;
  if (!listed) return careError(answer, 400, kModelNotListed);
  model_ = std::move(model);
  guidelines_ = std::move(guidelines);
  careJSON(answer, 200, CareJson{{"configured", true}, {"model", model_}});
}

// --- Bridge routes -------------------------------------------------------------------------

void AiService::browser(const HttpRequest& request, HttpAnswer& answer) {
  std::string_view path = request.path;
  // Both forms of the path work: /browser-bridge/ai/status becomes /status, and a path already
  // without the prefix is left as it is.
  if (path.substr(0, kBridgePrefix.size()) == kBridgePrefix) path.remove_prefix(kBridgePrefix.size());
  if (path == "/status" && request.method == "GET") return careJSON(answer, 200, status());
  if (path == "/draft" && request.method == "POST") return draft(request, answer);
  careError(answer, 404, kNoBridgeRoute);
}

void AiService::draft(const HttpRequest& request, HttpAnswer& answer) {
  std::string requestId, expectedModel;
  CareJson input = CareJson::object();
  if (Status read = careDecode(request.body,
                               CareRecord()
                                   .text("requestId", &requestId)
                                   .text("expectedModel", &expectedModel)
                                   .object("input", &input),
                               kAiDraftBodyBytes);
      !read) {
    return careError(answer, 400, read.message());
  }
  if (!careIdValid(requestId)) return careError(answer, 400, kBadRequestId);
  if (std::string invalid = aiInputValid(input); !invalid.empty()) {
    return careError(answer, 400, invalid);
  }
  // The hash is taken over the canonical form of the input alone, before the guidelines are added.
  // The same id and input therefore count as a repeat even if the guidelines or model have changed
  // since.
  const std::string canonical = aiCanonical(input);
  Digest hash{};
  if (!platform::sha256(canonical, &hash)) return careError(answer, 500, kCannotBuild);

  std::string key, model, guidelines;
  int outputLimit = 0;
  {
    std::unique_lock lock(mu_);
    // Comes before the busy and settings checks, so a finished run can be fetched again while
    // another is running or after a new key. A repeat of the id still running is not found here
    // and gets the busy answer.
    if (const auto job = jobs_.find(requestId); job != jobs_.end()) {
      // A copy, because once the lock is released a finishing run may evict the entry.
      const AiJob stored = job->second;
      lock.unlock();
      if (stored.hash != hash) return careError(answer, 409, kRequestIdReused);
      return careJSON(answer, stored.status, stored.result);
    }
    if (busy_) return careError(answer, 409, kDraftRunning);
    // Must precede the key search below, where an empty key would match any input. Refusals up to
    // busy_ = true are not recorded, so the same id may be sent again once the cause is gone.
    if (key_.empty() || model_.empty()) return careError(answer, 400, kNotConfigured);
    if (expectedModel.empty() || expectedModel != model_) {
      return careError(answer, 409, kModelChanged);
    }
    if (canonical.find(key_) != std::string::npos || holdsKey(input, key_)) {
      return careError(answer, 400, kKeyInInput);
    }
    // Set under the same lock as the checks above, so two requests arriving together cannot both
    // start. The copies let the run go on without the lock.
    busy_ = true;
    key = key_;
    model = model_;
    guidelines = guidelines_;
    outputLimit = outputLimit_;
  }
  // From here every way out is recorded, so that the request id never costs twice.
  const Outcome outcome =
      runDraft(std::move(input), requestId, key, model, guidelines, outputLimit);
  // Runs before the answer is written, so a client that loses the connection can ask again with
  // the same id and get the stored result.
  record(requestId, hash, outcome);
  careJSON(answer, outcome.status, outcome.body);
}

// Uses only its arguments and options_, never the guarded fields, as it runs without the lock. Its
// results are 500 for an unusable template, 502 for a failed call, 422 for an answer that fails
// the checks and 200 for a draft.
AiService::Outcome AiService::runDraft(CareJson input, const std::string& requestId,
                                       const std::string& key, const std::string& model,
                                       const std::string& guidelines, int outputLimit) {
  CareJson request;
  if (!careParse(aiRequestTemplate(), aiRequestTemplate().size(), &request) ||
      !request.is_object()) {
    return {500, CareJson{{"error", kTemplateBroken}}};
  }
  // input is this method's own copy, so the addition does not touch the hash already taken.
  // aiParse below gets the extended input, the same one the model was sent.
  if (!guidelines.empty()) input["projectWritingGuidelines"] = guidelines;
  request["model"] = model;
  request["max_tokens"] = outputLimit;
  request["tool_choice"] = CareJson{{"type", "auto"}};
  CareJson message = CareJson::object();
  message["role"] = "user";
  message["content"] = aiCanonical(CareJson{{"task", "draft"}, {"input", input}});
  request["messages"] = CareJson::array({std::move(message)});

  std::string body, error;
  if (!call(key, "POST", kMessagesPath, careEncode(request), &body, &error)) {
    return {502, CareJson{{"error", error}, {"retryAutomatically", false}}};
  }
  AiParsed parsed = aiParse(body, input, request);
  if (!parsed.error.empty()) {
    CareJson failed = CareJson::object();
    failed["error"] = parsed.error + kCheckSuffix;
    // Usage is reported on this failure too, since the model did answer; the 502 above has none to
    // give.
    failed["usage"] = toJson(parsed.usage);
    failed["model"] = parsed.model;
    failed["requestId"] = requestId;
    return {422, std::move(failed)};
  }
  CareJson done = CareJson::object();
  done["output"] = std::move(parsed.output);
  done["mode"] = "live";
  done["createdAt"] = careTimestamp(CareTime::now());
  done["usage"] = toJson(parsed.usage);
  done["model"] = parsed.model;
  done["requestId"] = requestId;
  return {200, std::move(done)};
}

void AiService::record(const std::string& requestId, const Digest& hash, const Outcome& outcome) {
  std::lock_guard lock(mu_);
  // Cleared under the same lock that stores the job: a repeat of the id sees either a running
  // draft or its result, never a gap in which it could start again.
  busy_ = false;
  jobs_[requestId] = AiJob{hash, outcome.status, outcome.body};
  // The id cannot be in the queue already, since draft starts a run only for an id missing from
  // jobs_ and admits one run at a time.
  order_.push_back(requestId);
  // The oldest result goes first. An id that has been dropped counts as new, so sending it again
  // starts another run.
  while (order_.size() > kAiMaxJobs) {
    jobs_.erase(order_.front());
    order_.pop_front();
  }
}

// --- Construction --------------------------------------------------------------------------

std::shared_ptr<AiService> newAiService(int outputLimit) {
  return std::make_shared<AiService>(outputLimit, AiOptions{});
}

// On refusal out is left unchanged and no service is made, so the address is checked once here and
// not on each call.
Status newAiService(int outputLimit, const AiOptions& options, std::shared_ptr<AiService>* out) {
  if (!baseAllowed(options.apiBase)) {
    return Status::error("모델 API 주소는 https 또는 이 PC(127.0.0.1)의 http만 쓸 수 있습니다");
  }
  *out = std::make_shared<AiService>(outputLimit, options);
  return Status::ok();
}

// The handler holds its own reference, so the service lives as long as any handler does. Pass the
// same service here and to newAiBridgeRoutes: the key and model set locally are the ones the
// bridge drafts with.
Handler newAiLocalRoutes(std::shared_ptr<AiService> service) {
  return [service](const HttpRequest& request, HttpAnswer& answer) {
    service->local(request, answer);
  };
}

Handler newAiBridgeRoutes(std::shared_ptr<AiService> service) {
  return [service](const HttpRequest& request, HttpAnswer& answer) {
    service->browser(request, answer);
  };
}
