#include "samples.h"

#include "ai.h"

CareJson sampleDraftInput() {
  return CareJson{{"recipient", {{"ref", "fuzz-recipient-001"}}},
                  {"consultationDate", "2026-12-03"},
                  {"transcript", "[가상 자료] 어르신과 보호자를 방문해 상담했습니다."}};
}

CareJson sampleDraft() {
  CareJson sections = CareJson::object();
  for (const char* name : {"nutrition", "walking", "body", "elimination", "hygiene", "daily",
                           "cognitive", "behavior", "environment", "overall"}) {
    sections[name] = CareJson{{"state", "유지"},
                              {"text", "지난달과 같은 상태로 식사와 활동을 하십니다."},
                              {"evidence", "보호자 진술과 방문 관찰"}};
  }
  return CareJson{{"schema", "marigold-counseling-draft-v1"},
                  {"recipientRef", "fuzz-recipient-001"},
                  {"consultationDate", "2026-12-03"},
                  {"mentalState", {{"schema", "care-changes-v1"}, {"sections", sections}}},
                  {"consultation", "보호자와 함께 어르신의 생활을 확인했습니다."},
                  {"futurePlan", "다음 달에도 같은 시간에 방문해 식사를 확인합니다."},
                  {"evidenceNotes", "확인 필요: 복약 시간."}};
}

std::string sampleModelAnswer(const CareJson& draft) {
  const CareJson answer{
      {"model", "fuzz-model"},
      {"stop_reason", "tool_use"},
      {"usage", {{"input_tokens", 1200}, {"output_tokens", 800}}},
      {"content",
       CareJson::array({CareJson{{"type", "text"}, {"text", "초안입니다."}},
                        CareJson{{"type", "tool_use"},
                                 {"name", "return_counseling_draft"},
                                 {"input", draft}}})}};
  return careEncode(answer);
}

CareJson sampleDraftRequest() {
  CareJson request;
  (void)careParse(aiRequestTemplate(), std::string::npos, &request);
  return request;
}

std::string sampleShareBody(std::size_t bytes) {
  const std::string line = "어르신께서 이번 달에도 식사를 잘 하시고 산책을 하셨습니다. ";
  CareJson evidence = CareJson::object();
  CareJson share{{"label", "가상 수급자 12월"}, {"month", "2026-12"}, {"evidence", CareJson::object()}};
  std::size_t size = careEncode(share).size();
  for (int i = 0;; ++i) {
    const std::string key = "note" + std::to_string(i);
    const std::size_t overhead = key.size() + 6;  // quotes, colon, comma
    if (size + overhead + line.size() > bytes) break;
    std::string text;
    while (text.size() < 4'000 && size + overhead + text.size() + line.size() <= bytes) text += line;
    size += overhead + text.size();
    evidence[key] = std::move(text);
  }
  share["evidence"] = std::move(evidence);
  return careEncode(share);
}
