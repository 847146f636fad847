// The case store over a temporary folder: its start and token, atomic writes, the
// sweep of interrupted writes, loading and listing.
#include "case_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "case_store_test_support.h"
#include "json.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Gives the permission bits alone, or -1 when the path cannot be examined, so a missing file fails
// a mode comparison instead of matching by chance.
int modeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

// Searches the whole tree below `dir` and returns full paths, so a test can tell where a leftover
// lies. A folder that cannot be opened yields an empty list, the same as one without temporaries.
std::vector<std::string> temporariesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".write-", 0) == 0) names.push_back(entry.path().string());
  }
  return names;
}

// The root lies two missing levels down, so the first start has to create the parents as well. The
// first store is still alive when the second opens the same folder.
TEST(NewCareStore, FirstStartMakesFoldersAndTokenSecondStartReadsIt) {
  TempDir temp;
  const std::string root = temp.path() + "/data/MCP";
  std::shared_ptr<CareStore> first, second;
  ASSERT_TRUE(newCareStore(root, &first));
  EXPECT_TRUE(fs::is_directory(root + "/cases"));
  EXPECT_EQ(modeOf(root), 0700);
  EXPECT_EQ(modeOf(root + "/cases"), 0700);

  const std::string token = readText(root + "/mcp-token.txt");
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  EXPECT_EQ(first->token(), token);
  EXPECT_EQ(modeOf(root + "/mcp-token.txt"), 0600);

  ASSERT_TRUE(newCareStore(root, &second));
  // Equal tokens show that the second start read the file: a fresh draw of 64 random digits would
  // not come out the same.
  EXPECT_EQ(second->token(), token);
  EXPECT_EQ(second->root(), root);
}

TEST(NewCareStore, AWholeTokenIsTrimmedAndKept) {
  const std::string digits(64, 'a');
  // The second content is 68 characters long (2 + 64 + 2) and counts as whole because the length
  // is taken after trimming.
  for (const std::string& content : {digits + "\n", " \t" + digits + "\r\n",
                                     std::string(64, 'Z')}) {  // the characters themselves are not tested
    TempDir temp;
    writeText(temp.path() + "/mcp-token.txt", content);
    std::shared_ptr<CareStore> store;
    ASSERT_TRUE(newCareStore(temp.path(), &store)) << content;
    EXPECT_EQ(store->token(), careTrimmed(content));
    // Only the token held in memory is trimmed; the file keeps its surrounding white space byte
    // for byte.
    EXPECT_EQ(readText(temp.path() + "/mcp-token.txt"), content) << "a whole token is never replaced";
  }
}

// What a crash of an older version's first write left (nothing, or a token cut short), and
// anything else that holds no whole token: a new token, since every start would fail on it.
TEST(NewCareStore, ATokenFileWithoutAWholeTokenIsReplacedByANewOne) {
  // 63 and 65 stand on either side of the one accepted length. The last content has 65 characters
  // with a space inside, which trimming at the ends does not remove.
  for (const std::string& content : {std::string(""), std::string("\n"), std::string(" \r\n"), std::string(32, 'a'),
                                    std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + " a"}) {
    TempDir temp;
    writeText(temp.path() + "/mcp-token.txt", content);
    std::shared_ptr<CareStore> store;
    ASSERT_TRUE(newCareStore(temp.path(), &store)) << content;
    const std::string written = readText(temp.path() + "/mcp-token.txt");
    EXPECT_EQ(written.size(), 64u) << content;
    // The token in use and the one on disk must be the same, since the tool extension knows the
    // token only from the file.
    EXPECT_EQ(store->token(), written);
    EXPECT_EQ(written.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
}

TEST(NewCareStore, FailsWithThePlatformErrorWhenFolderOrTokenCannotBeMade) {
  TempDir temp;
  std::shared_ptr<CareStore> store;

  // Here the root itself is a plain file, so neither it nor cases/ can be made as a folder.
  writeText(temp.path() + "/file", "x");
  Status made = newCareStore(temp.path() + "/file", &store);
  EXPECT_FALSE(made);
  EXPECT_FALSE(made.message().empty());

  fs::create_directories(temp.path() + "/tokendir/mcp-token.txt");  // unreadable as a file
  made = newCareStore(temp.path() + "/tokendir", &store);
  EXPECT_FALSE(made);
  // A token file that cannot be read is a platform failure, not a token to be replaced or reported
  // as invalid.
  EXPECT_NE(made.message(), kCareTokenInvalid);
  // The pointer was empty from the start, and neither failed start may have put a half-built store
  // in it.
  EXPECT_FALSE(store);
}

TEST(CareStoreWrite, ReplacesTheTargetOwnerOnlyAndLeavesNoTemporary) {
  TempDir temp;
  auto store = makeStore(temp.path());
  const std::string path = store->root() + "/session03/lane.json";
  // The first write also has to make the session03 folder; the second finds both folder and file
  // there and replaces the record.
  ASSERT_TRUE(store->write(path, CareJson{{"caseId", "<one>"}}));
  ASSERT_TRUE(store->write(path, CareJson{{"caseId", "two"}, {"claimed", "x"}}));
  // The text is compared whole, which shows both the compact form without spaces and that nothing
  // of the longer-named first value is mixed in.
  EXPECT_EQ(readText(path), "{\"caseId\":\"two\",\"claimed\":\"x\"}");
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(modeOf(store->root() + "/session03"), 0700);
  EXPECT_TRUE(temporariesIn(store->root()).empty());
}

TEST(CareStoreWrite, FailedRenameLeavesTheTargetAndNoTemporary) {
  TempDir temp;
  auto store = makeStore(temp.path());
  // A target that is a folder with content cannot be replaced by a file.
  const std::string target = store->root() + "/cases/x/case.json";
  // This makes cases/x too, so the temporary file can be written beside the target and the failure
  // comes only at the rename, the step whose cleanup is under test.
  fs::create_directories(target + "/inside");
  Status written = store->write(target, CareJson{{"a", 1}});
  EXPECT_FALSE(written);
  EXPECT_TRUE(fs::is_directory(target + "/inside"));
  EXPECT_TRUE(temporariesIn(store->root()).empty());
}

TEST(CareStoreWrite, FailsWhenTheFolderCannotBeMade) {
  TempDir temp;
  auto store = makeStore(temp.path());
  writeText(store->root() + "/blocked", "a file where a folder should be");
  EXPECT_FALSE(store->write(store->root() + "/blocked/record.json", CareJson{{"a", 1}}));
  // The file that stood in the way has to survive: a failed write may not clear a path for itself.
  EXPECT_EQ(readText(store->root() + "/blocked"), "a file where a folder should be");
}

TEST(CareStoreWrite, AWriteCutOffBeforeItsRenameLeavesTheOldRecordAndIsSweptAtRestart) {
  TempDir temp;
  auto store = makeStore(temp.path());
  const std::string id = shareDirect(*store, "2026-12-01T00:00:00Z", inDays(7));
  // The raw text is kept for a byte comparison after the restart, which is stricter than checking
  // that the case still loads.
  const std::string before = readText(store->caseFile(id));
  // What a power cut during the next write of this case (and of a draft and a lane)
  // leaves behind: half-written temporary files next to their targets.
  writeText(store->caseDir(id) + "/.write-0011223344556677", "{\"id\":\"" + id + "\",\"lab");
  fs::create_directories(store->draftsDir(id));
  writeText(store->draftsDir(id) + "/.write-8899aabbccddeeff", "{\"id\":");
  fs::create_directories(store->root() + "/session03");
  writeText(store->root() + "/session03/.write-0123456789abcdef", "{");
  writeText(store->root() + "/.write-notours", "left alone");

  sharedCase loaded;
  ASSERT_TRUE(store->load(id, &loaded));  // still the old record
  // The half-written file inside the case folder must neither hide the case nor count as a second
  // one.
  EXPECT_EQ(store->list().size(), 1u);

  // Opening a second store over the same folder stands for the restart, because the sweep is part
  // of newCareStore.
  auto restarted = makeStore(temp.path());
  EXPECT_EQ(readText(restarted->caseFile(id)), before);
  ASSERT_TRUE(restarted->load(id, &loaded));
  EXPECT_EQ(loaded.label, "label");
  // Four temporaries were planted; those of the case, its drafts and session03 must be gone, and
  // the one directly in the root stays.
  const auto left = temporariesIn(restarted->root());
  ASSERT_EQ(left.size(), 1u);  // the store sweeps only its own folders
  EXPECT_NE(left[0].find(".write-notours"), std::string::npos);
}

TEST(CareStoreLoad, RefusesIdsThatCouldNameAnotherPathBeforeTouchingTheDisk) {
  TempDir temp;
  auto store = makeStore(temp.path());
  // A live case placed where a path-like id would lead: cases/../(33 a) is (33 a).
  const std::string decoy(33, 'a');
  // The decoy is live and really on disk, so an id joined to the path unchecked would lead to an
  // existing record and not merely to a missing one.
  writeText(store->root() + "/" + decoy + "/case.json",
            caseJson(decoy, "2026-12-01T00:00:00Z", inDays(7)));
  sharedCase loaded;
  for (const std::string& id :
       {"../" + decoy, std::string(36, '.'), std::string("..//..//..//..//..//..//..//..//..//"),
        std::string("0123ABCD-4567-4DEF-89AB-0123456789AB")}) {
    // All four ids have the length of a valid one, so the refusal must come from their characters:
    // dots, slashes or, in the last, upper-case digits.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(store->load(id, &loaded).message(), kCareBadCaseId) << id;
  }
}

TEST(CareStoreLoad, ReportsMissingDamagedAndExpiredCases) {
  TempDir temp;
  auto store = makeStore(temp.path());
  const std::string live = shareDirect(*store, "2026-12-01T00:00:00Z", inDays(7));
  // One second in the past is enough to count as expired; there is no period of grace.
  const std::string expired = shareDirect(*store, "2026-11-01T00:00:00Z", inSeconds(-1));
  // An expiry that is not a time stamp is treated as already past, so a damaged date cannot keep a
  // case shared for ever.
  const std::string badTime = shareDirect(*store, "2026-11-01T00:00:00Z", "next week");
  const std::string damaged = newId();
  writeText(store->caseFile(damaged), "{\"id\":\"" + damaged + "\",");
  const std::string wrongType = newId();
  // This is well-formed JSON of the wrong shape: the evidence is a list where the record holds an
  // object. It gets the same message as text that was cut off.
  writeText(store->caseFile(wrongType), "{\"id\":\"x\",\"evidence\":[1]}");
  const std::string newer = newId();
  writeText(store->caseFile(newer),
            "{\"id\":\"" + newer + "\",\"label\":\"\",\"month\":\"2026-12\",\"evidence\":{\"k\":1},"
            "\"createdAt\":\"2026-12-02T00:00:00Z\",\"expiresAt\":\"" + inDays(1) +
                "\",\"addedLater\":true}");

  sharedCase loaded;
  ASSERT_TRUE(store->load(live, &loaded));
  EXPECT_EQ(loaded.id, live);
  EXPECT_EQ(loaded.month, "2026-12");
  EXPECT_EQ(loaded.evidence, (CareJson{{"transcript", "상담 내용"}}));
  EXPECT_TRUE(store->load(newer, &loaded));  // keys the record lacks are passed over
  // A new id has no folder at all, which is reported apart from a folder whose record cannot be
  // read.
  EXPECT_EQ(store->load(newId(), &loaded).message(), kCareCaseMissing);
  EXPECT_EQ(store->load(expired, &loaded).message(), kCareCaseExpired);
  EXPECT_EQ(store->load(badTime, &loaded).message(), kCareCaseExpired);
  EXPECT_EQ(store->load(damaged, &loaded).message(), kCareCaseUnreadable);
  EXPECT_EQ(store->load(wrongType, &loaded).message(), kCareCaseUnreadable);
}

TEST(CareStoreList, NewestFirstAndSkipsWhatDoesNotLoad) {
  TempDir temp;
  auto store = makeStore(temp.path());
  EXPECT_TRUE(store->list().empty());

  // The cases are written in the order older, newest, middle, so neither the order of writing nor
  // its reverse gives the expected result; it has to come from createdAt.
  const std::string older = shareDirect(*store, "2026-12-01T00:00:00Z", inDays(7));
  const std::string newest = shareDirect(*store, "2026-12-03T00:00:00.5Z", inDays(7));
  const std::string middle = shareDirect(*store, "2026-12-02T00:00:00Z", inDays(7));
  (void)shareDirect(*store, "2026-12-04T00:00:00Z", inSeconds(-1));  // expired
  fs::create_directories(store->caseDir(newId()));                   // no case.json
  writeText(store->caseFile(newId()), "not json");
  fs::create_directories(store->casesDir() + "/not-an-id");
  writeText(store->casesDir() + "/" + newId(), "a file, not a folder");

  const auto summaries = store->list();
  // Eight entries were placed in cases/ and three are live. The expired one has the latest
  // createdAt and would stand first if it were let through.
  ASSERT_EQ(summaries.size(), 3u);
  EXPECT_EQ(summaries[0].caseId, newest);
  EXPECT_EQ(summaries[1].caseId, middle);
  EXPECT_EQ(summaries[2].caseId, older);
  EXPECT_EQ(summaries[0].label, "label");
  // The stamp comes back exactly as stored, with its fraction of a second.
  EXPECT_EQ(summaries[0].createdAt, "2026-12-03T00:00:00.5Z");
}

TEST(CareStoreList, AnUnreadableCasesFolderGivesNoCases) {
  TempDir temp;
  auto store = makeStore(temp.path());
  fs::remove_all(store->casesDir());
  writeText(store->casesDir(), "a file where the folder was");
  // list() has no way to report an error, so a caller sees an unreadable folder as an empty one.
  EXPECT_TRUE(store->list().empty());
}

}  // namespace
