// Microbenchmarks of the host's JSON paths at their limits: the answer writer and the
// strict reader on a case of the largest body the case exchange takes, and the draft
// schema check and whole answer check on a full draft. Prints figures; run on demand.
#include <benchmark/benchmark.h>

#include <string>

#include "ai.h"
#include "case_store.h"
#include "json.h"
#include "samples.h"

namespace {

std::string caseBody() {
  std::string body = sampleShareBody(CareStore::kMaxBodyBytes - 200);
  body.append(CareStore::kMaxBodyBytes - body.size(), ' ');
  return body;
}

void careDecodeShare(benchmark::State& state) {
  const std::string body = caseBody();
  for (auto _ : state) {
    std::string label, month;
    CareJson evidence;
    const Status read = careDecode(
        body, CareRecord().text("label", &label).text("month", &month).object("evidence", &evidence),
        CareStore::kMaxBodyBytes);
    if (!read) state.SkipWithError("the sample case did not read");
    benchmark::DoNotOptimize(evidence);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(careDecodeShare)->Unit(benchmark::kMicrosecond);

void careJsonCase(benchmark::State& state) {
  CareJson value;
  (void)careParse(caseBody(), CareStore::kMaxBodyBytes, &value);
  value["id"] = "00000000-0000-4000-8000-000000000000";
  for (auto _ : state) {
    HttpAnswer answer;
    careJSON(answer, 200, value);
    benchmark::DoNotOptimize(answer.body);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * CareStore::kMaxBodyBytes));
}
BENCHMARK(careJsonCase)->Unit(benchmark::kMicrosecond);

void aiSchemaDraft(benchmark::State& state) {
  const CareJson draft = sampleDraft();
  const CareJson schema = sampleDraftRequest()["tools"][0]["input_schema"];
  for (auto _ : state) {
    const std::string error = aiSchema(draft, schema);
    if (!error.empty()) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(error);
  }
}
BENCHMARK(aiSchemaDraft)->Unit(benchmark::kMicrosecond);

void aiParseAnswer(benchmark::State& state) {
  const std::string body = sampleModelAnswer(sampleDraft());
  const CareJson input = sampleDraftInput();
  const CareJson request = sampleDraftRequest();
  for (auto _ : state) {
    const AiParsed parsed = aiParse(body, input, request);
    if (!parsed.error.empty()) state.SkipWithError(parsed.error.c_str());
    benchmark::DoNotOptimize(parsed.output);
  }
}
BENCHMARK(aiParseAnswer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
