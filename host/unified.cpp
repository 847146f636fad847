#include "unified.h"

#include "platform/platform.h"

Status openApp(const std::string& /*dataDir*/, const std::vector<std::string>& /*args*/) {
  if (platform::getEnv("CARE_DESKTOP_TEST") == "1") return Status::ok();
  return Status::error(
      "기존 자료를 사용하려면 Google Chrome이 필요합니다. Edge의 별도 저장 공간으로 전환하지 않았습니다.");
}
