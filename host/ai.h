// The AI drafting service: the center's model API key, the chosen model, the common
// writing guidelines and the output limit, the model list, and drafting runs over the
// model API with a strict check of every answer. Everything lives in memory only: the
// key is never written to disk, logged or returned in any answer, and it is masked in
// every error text that comes back from the model API.
//
// One drafting call runs at a time for the whole host (`busy`); finished runs are kept
// in a table of 20 jobs so that a browser that lost its answer gets it again, at no
// cost, by repeating the request id. Nothing towards the model API is retried.
//
// Thread-safety: every route may run on any request thread. The service's lock guards
// its settings, `busy` and the job table and is never held during a model API call.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "http.h"
#include "json.h"
#include "status.h"

class AiService;

struct AiOptions {
  // Base address of the model API: an https origin, or plain http to a loopback
  // address (the tests' fake service).
  std::string apiBase = CARE_MODEL_API_BASE;
  // Whole-request limit of one model API call.
  std::chrono::milliseconds callTimeout{120'000};
};

inline constexpr int kAiMinOutputLimit = 1'024;
inline constexpr int kAiMaxOutputLimit = 16'384;
inline constexpr std::size_t kAiSettingsBodyBytes = 40'000;
inline constexpr std::size_t kAiDraftBodyBytes = 500'000;
inline constexpr std::size_t kAiAnswerBodyBytes = 600'000;
inline constexpr std::size_t kAiMinKeyBytes = 10;
inline constexpr std::size_t kAiMaxKeyBytes = 1'024;
inline constexpr std::size_t kAiMaxGuidelinesBytes = 24'000;
inline constexpr std::size_t kAiMaxJobs = 20;
inline constexpr std::size_t kAiErrorChars = 1'200;
inline constexpr std::size_t kAiMentalStateChars = 16'000;

// `outputLimit` is the initial output limit of a drafting run, in tokens. The model API
// is the build's base address; a base that the HTTPS client refuses makes every call
// fail with the connection message.
std::shared_ptr<AiService> newAiService(int outputLimit);

// The same with another base address and time limit. Fails when the base is neither
// https nor plain http to a loopback address.
Status newAiService(int outputLimit, const AiOptions& options, std::shared_ptr<AiService>* out);

// The service's local routes below /__api/: the settings page and its three posts.
Handler newAiLocalRoutes(std::shared_ptr<AiService> service);

// The local routes' gate, on the header alone: another Host, an Origin other than the
// local one, or, but for opening the settings page, anything other than a POST from the
// local origin is refused with 403 (filled into `answer`, true answered). The routes run
// it first; the server runs it before it reads a body.
bool aiLocalRefuses(const HttpRequest& header, HttpAnswer& answer);

// The drafting routes below /browser-bridge/ai/ (status and drafting runs). The bridge
// calls this only after its own Host, Origin, CORS and key checks have passed.
Handler newAiBridgeRoutes(std::shared_ptr<AiService> service);

// --- Pieces of a drafting run, pure (ai_check.cpp) -----------------------------------------

// The drafting input's check; "" when it passes, else the first failure's message.
std::string aiInputValid(const CareJson& input);

// Compact JSON with every object's keys in ascending byte order: the hashed form of an
// input and the text of the message sent to the model.
std::string aiCanonical(const CareJson& value);

// The subset of JSON Schema that the draft tool uses; "" when `value` fits `schema`.
std::string aiSchema(const CareJson& value, const CareJson& schema);

struct AiUsage {
  std::int64_t inputTokens = 0;
  std::int64_t outputTokens = 0;
  std::int64_t cacheCreationInputTokens = 0;
  std::int64_t cacheReadInputTokens = 0;
};
CareJson toJson(const AiUsage& usage);

struct AiParsed {
  std::string error;  // "" when the answer passed every check
  CareJson output;    // the tool's input object
  AiUsage usage;
  std::string model;  // as the model API reported it
};

// The strict check of a model answer, given the input and the request that was sent.
AiParsed aiParse(std::string_view body, const CareJson& input, const CareJson& request);

// The error text of a refused model API call: `error.message` of the body with the key
// (and anything in the API's key form) masked, in any case, split by invisible format
// characters or percent-encoded; format characters removed, white space folded, cut to
// 1,200 characters. A text that still holds a long stretch of the key is replaced by a
// notice: only the status is kept then.
std::string aiRefusal(int status, std::string_view body, std::string_view key);

// The request template built into the host (ai_template.cpp).
std::string_view aiRequestTemplate();

// The settings page; its first "__LIMIT__" stands for the output limit (ai_page.cpp).
std::string_view aiSettingsPage();
