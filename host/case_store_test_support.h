// Helpers of the tests over a case store: a store over a temporary folder, new ids and
// time stamps, and cases placed on disk with chosen time stamps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "care_time.h"
#include "case_store.h"
#include "ids.h"
#include "json.h"

inline std::shared_ptr<CareStore> makeStore(const std::string& root) {
  std::shared_ptr<CareStore> store;
  Status made = newCareStore(root, &store);
  EXPECT_TRUE(made) << made.message();
  return store;
}

inline std::string newId() {
  std::string id;
  EXPECT_TRUE(careUUID(&id));
  return id;
}

inline std::string inSeconds(std::int64_t seconds) {
  return careTimestamp(CareTime::now().plusSeconds(seconds));
}

inline std::string inDays(std::int64_t days) { return inSeconds(days * 86'400); }

inline std::string caseJson(const std::string& id, const std::string& createdAt,
                            const std::string& expiresAt) {
  return careEncode(toJson(sharedCase{id, "label", "2026-12", CareJson{{"transcript", "상담 내용"}},
                                      createdAt, expiresAt}));
}

// A case written straight into the store, as a share at `createdAt` would have left it.
inline std::string shareDirect(const CareStore& store, const std::string& createdAt,
                               const std::string& expiresAt) {
  const std::string id = newId();
  EXPECT_TRUE(store.write(store.caseFile(id), CareJson::parse(caseJson(id, createdAt, expiresAt))));
  return id;
}
