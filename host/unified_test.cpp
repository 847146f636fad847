// The application window over a temporary fake Chrome installation: PATH and the
// per-user configuration folder point into a temporary folder, and a stand-in program
// records the arguments it was started with.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "bridge.h"
#include "case_store_test_support.h"
#include "platform/platform.h"
#include "test_support.h"
#include "unified.h"

namespace {

namespace fs = std::filesystem;

// Sixteen hex digits four times over, 64 characters; the key tests derive their wrong lengths and
// characters from it.
const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
 public:
  // Keeps the pointer `name` for the destructor, so the text must outlive the object; the tests
  // pass literals.
  EnvVar(const char* name, const std::string& value) : name_(name) {
    // Copied into a string before `setenv`, which may invalidate what `getenv` returned. `old_`
    // stays empty when the variable was unset, so the destructor can tell that from a variable set
    // to "".
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would put the old value back a second time, possibly after another change.
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The stand-in writes one argument per line beside itself, then marks the list done,
// so a reader never sees half of it. It uses the shell alone: PATH names only the
// fake installation.
std::string standIn(const std::string& dir) {
  // The quoted "$@" keeps an argument with a space, such as "--profile-directory=Profile 3", on
  // one line. The done file is created by the last command, after the list is complete.
  return "#!/bin/sh\n"
         "printf '%s\\n' \"$@\" > '" + dir + "/args.txt'\n"
         ": > '" + dir + "/args.done'\n";
}

// Builds the folders and variables that the code under test reads, but no Chrome, profile or key:
// a test calls `install` for a working setup and then spoils one part, or creates just the pieces
// it needs. CARE_DESKTOP_TEST is set to "" so that a "1" from the surrounding run cannot turn
// `openApp` into a no-op.
class Window : public ::testing::Test {
 protected:
  Window()
      : bin1(temp.path() + "/bin1"),
        bin2(temp.path() + "/bin2"),
        userData(temp.path() + "/config/google-chrome"),
        dataDir(temp.path() + "/data"),
        path("PATH", bin1 + ":" + bin2),
        config("XDG_CONFIG_HOME", temp.path() + "/config"),
        desktopTest("CARE_DESKTOP_TEST", "") {
    fs::create_directories(bin1);
    fs::create_directories(bin2);
    fs::create_directories(dataDir);
  }

  // Places outside the temporary folder that a real installation might occupy.
  bool realChromeInstalled() const {
    for (const std::string& program : platform::chromePlaces().programs) {
      // `rfind` with position 0 can match at the start alone, which makes it a prefix test.
      if (program.rfind(temp.path(), 0) != 0 && platform::isFile(program)) return true;
    }
    return false;
  }

  std::string program(const std::string& at) {
    writeText(at, standIn(fs::path(at).parent_path().string()));
    fs::permissions(at, fs::perms::owner_all);
    return at;
  }

  void localState(const std::string& text) { writeText(userData + "/Local State", text); }
  void profile(const std::string& name) { fs::create_directories(userData + "/" + name); }
  void key(const std::string& text) { writeText(dataDir + "/browser-bridge-key.txt", text); }

  // An installation that works: one program, Local State naming Default, the key.
  void install() {
    program(bin1 + "/google-chrome");
    localState("{\"profile\":{\"last_used\":\"Default\"}}");
    profile("Default");
    key(kKey + "\n");
  }

  Status launch(ChromeLaunch* out, const std::vector<std::string>& args = {}) {
    return unifiedBrowserLaunch(dataDir, args, out);
  }

  std::string profileOf(const std::vector<std::string>& args, Status* status) {
    // If the call succeeded without setting the name, this marker would show up in the comparison.
    std::string name = "(none)";
    *status = existingChromeProfile(userData, args, &name);
    return name;
  }

  // Declared first because the paths below are built from it during construction. Members are
  // destroyed in reverse, so the variables get their old values back before `temp` goes away.
  TempDir temp;
  std::string bin1, bin2, userData, dataDir;
  EnvVar path, config, desktopTest;
};

TEST_F(Window, TheFourArgumentsCarryTheKeyInTheFragment) {
  install();
  // Replaces the "Default" written by `install`, so the expected folder cannot come from the
  // fallback. The extra "other" entry must not disturb the lookup.
  localState("{\"profile\":{\"last_used\":\"Profile 3\"},\"other\":[1,2]}");
  profile("Profile 3");
  ChromeLaunch launched;
  const Status status = launch(&launched);
  ASSERT_TRUE(status) << status.message();
  EXPECT_EQ(launched.program, bin1 + "/google-chrome");
  const std::vector<std::string> expected = {
      std::string("--app=") + kHostedAppOrigin + "/#marigold-local=" + kKey,
      "--profile-directory=Profile 3", "--no-first-run", "--no-default-browser-check"};
  EXPECT_EQ(launched.args, expected);
  EXPECT_EQ(std::string(kHostedAppOrigin), "http://127.0.0.1:43176") << "the default build";
}

TEST_F(Window, FirstExistingProgramWinsAndFoldersAreSkipped) {
  install();
  // Each case below supplies its own programs, so the one from `install` must not take part.
  fs::remove(bin1 + "/google-chrome");
  struct Case {
    const char* what;
    std::vector<std::string> files, folders;
    std::string chosen;
  };
  // Together the cases fix the search order: the folder in PATH counts before the program name.
  // With the stable launcher in bin2 and the plain one in bin1, bin1 wins; within bin1, the stable
  // one does.
  const Case cases[] = {
      {"the stable launcher before the plain one", {bin1 + "/google-chrome", bin1 + "/google-chrome-stable"},
       {}, bin1 + "/google-chrome-stable"},
      {"PATH order", {bin2 + "/google-chrome-stable", bin1 + "/google-chrome"}, {}, bin1 + "/google-chrome"},
      {"a folder named like the program", {bin2 + "/google-chrome"}, {bin1 + "/google-chrome-stable"},
       bin2 + "/google-chrome"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& file : c.files) program(file);
    for (const auto& folder : c.folders) fs::create_directories(folder);
    ChromeLaunch launched;
    const Status status = launch(&launched);
    EXPECT_TRUE(status) << status.message();
    EXPECT_EQ(launched.program, c.chosen);
    // Leftovers would be candidates in the next case and could win there.
    for (const auto& file : c.files) fs::remove(file);
    for (const auto& folder : c.folders) fs::remove_all(folder);
  }
}

TEST_F(Window, NoChromeMeansNoWindowAndNoOtherBrowser) {
  install();
  fs::remove(bin1 + "/google-chrome");
  fs::create_directories(bin1 + "/google-chrome");  // only a folder of that name
  program(bin2 + "/chromium");
  program(bin2 + "/msedge");
  // The candidates may include places outside PATH, which the fixture cannot hide; a real Chrome
  // there would be found and the refusal would not occur.
  if (realChromeInstalled()) GTEST_SKIP() << "Google Chrome is installed on this machine";
  ChromeLaunch launched;
  const Status status = launch(&launched);
  EXPECT_FALSE(status);
  EXPECT_EQ(status.message(), kNoChrome);
}

TEST_F(Window, PathEntriesThatNameTheCurrentFolderAreNotSearched) {
  // The empty entries at both ends mean the current folder by PATH convention, and "bin" and
  // "./tools" are relative to it. bin1 is the one absolute entry. The fixture's PATH returns at
  // the end of the test body.
  EnvVar relative("PATH", ":bin:./tools:" + bin1 + ":");
  const auto places = platform::chromePlaces();
  std::vector<std::string> fromPath;
  for (const auto& candidate : places.programs) {
    // Keeps what can stem from this PATH: paths under the temporary folder and relative ones.
    // Absolute places elsewhere depend on the platform and are left out.
    if (candidate.rfind(temp.path(), 0) == 0 || candidate[0] != '/') fromPath.push_back(candidate);
  }
  const std::vector<std::string> expected = {bin1 + "/google-chrome-stable", bin1 + "/google-chrome"};
  EXPECT_EQ(fromPath, expected);
  EXPECT_EQ(places.userData, userData);
}

TEST_F(Window, ProfileFromLocalState) {
  profile("Default");
  profile("Profile 3");
  // A valid name that exists as a regular file, so it passes the name check and must fail at the
  // folder check.
  writeText(userData + "/Profile 9", "not a folder");
  struct Case {
    std::optional<std::string> localState;  // nullopt: no file
    std::string name;                       // the profile, or the refusal
    bool ok;
  };
  // The refusals follow the order of the checks: no file, text that is no JSON object, an entry of
  // the wrong type, a name outside the pattern, a folder that is absent. An empty or missing
  // `last_used` is not among them and gives "Default", while null counts as a wrong type. "Profile
  // 3 " fails on its trailing space and "default" on its case.
  const Case cases[] = {
      {std::nullopt, kChromeNeverRun, false},
      {"{\"profile\":{\"last_used\":\"Profile 3\"}}", "Profile 3", true},
      {"{\"profile\":{\"last_used\":\"\"}}", "Default", true},
      {"{\"profile\":{}}", "Default", true},
      {"{\"browser\":{}}", "Default", true},
      {"{", kLocalStateUnreadable, false},
      {"", kLocalStateUnreadable, false},
      {"[]", kLocalStateUnreadable, false},
      {"{\"profile\":\"Default\"}", kLocalStateUnreadable, false},
      {"{\"profile\":{\"last_used\":3}}", kLocalStateUnreadable, false},
      {"{\"profile\":{\"last_used\":null}}", kLocalStateUnreadable, false},
      {"{\"profile\":{\"last_used\":\"Guest Profile\"}}", kProfileNameInvalid, false},
      {"{\"profile\":{\"last_used\":\"System Profile\"}}", kProfileNameInvalid, false},
      {"{\"profile\":{\"last_used\":\"Profile \"}}", kProfileNameInvalid, false},
      {"{\"profile\":{\"last_used\":\"Profile 3 \"}}", kProfileNameInvalid, false},
      {"{\"profile\":{\"last_used\":\"../Default\"}}", kProfileNameInvalid, false},
      {"{\"profile\":{\"last_used\":\"default\"}}", kProfileNameInvalid, false},
      {"{\"profile\":{\"last_used\":\"Profile 4\"}}", kProfileMissing, false},
      {"{\"profile\":{\"last_used\":\"Profile 9\"}}", kProfileMissing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.localState.value_or("(no Local State)"));
    // Removing a file that does not exist is no error, so this also works in the first round.
    fs::remove(userData + "/Local State");
    if (c.localState) localState(*c.localState);
    Status status;
    const std::string name = profileOf({}, &status);
    EXPECT_EQ(status.isOk(), c.ok) << status.message();
    EXPECT_EQ(c.ok ? name : status.message(), c.name);
  }
}

TEST_F(Window, LastProfileArgumentWinsOverLocalState) {
  profile("Default");
  profile("Profile 2");
  profile("Profile 4");
  // Profile 3 has no folder here: whenever an override is not taken, the result is
  // `kProfileMissing` and not some accepted name.
  localState("{\"profile\":{\"last_used\":\"Profile 3\"}}");
  struct Case {
    std::vector<std::string> args;
    std::string name;
  };
  // In the third case "Profile 4" is chosen first, then emptied by the bare "--profile=", which
  // gives "Default" and neither Profile 4 nor the Profile 3 of Local State.
  const Case cases[] = {
      {{"--profile=Profile 2"}, "Profile 2"},
      {{"--profile=Profile 2", "--other", "--profile=Profile 4"}, "Profile 4"},
      {{"--profile=Profile 4", "--profile="}, "Default"},
      {{"--profile="}, "Default"},
      {{"--profile=Guest Profile"}, kProfileNameInvalid},
      {{"-profile=Profile 2", "--profile-directory=Profile 2"}, kProfileMissing},  // not overrides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Status status;
    const std::string name = profileOf(c.args, &status);
    EXPECT_EQ(status ? name : status.message(), c.name);
  }
  // The override applies once Local State was read, never instead of it.
  localState("not json");
  Status status;
  profileOf({"--profile=Profile 2"}, &status);
  EXPECT_EQ(status.message(), kLocalStateUnreadable);
}

TEST_F(Window, BridgeKeyFileIsCheckedBeforeAnyWindow) {
  install();
  struct Case {
    std::optional<std::string> text;  // nullopt: no file
    std::string refusal;              // "" when accepted
  };
  // The first three show that whitespace around the key is trimmed. The refused texts have
  // uppercase digits, 63 characters, 65 characters, then 64 with a "g" and 64 with a space inside,
  // which trimming does not reach.
  const Case cases[] = {
      {kKey, ""},
      {kKey + "\n", ""},
      {" \t" + kKey + "\r\n", ""},
      {std::nullopt, kKeyUnreadable},
      {"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", kKeyInvalid},
      {kKey.substr(1), kKeyInvalid},
      {kKey + "0", kKeyInvalid},
      {kKey.substr(1) + "g", kKeyInvalid},
      {kKey.substr(0, 32) + " " + kKey.substr(33), kKeyInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(no key file)"));
    fs::remove(dataDir + "/browser-bridge-key.txt");
    if (c.text) key(*c.text);
    ChromeLaunch launched;
    const Status status = launch(&launched);
    EXPECT_EQ(status.isOk(), c.refusal.empty()) << status.message();
    if (c.refusal.empty()) {
      // An assertion, because indexing an empty list in the next line would be undefined.
      ASSERT_EQ(launched.args.size(), 4u);
      EXPECT_EQ(launched.args[0], std::string("--app=") + kHostedAppOrigin + "/#marigold-local=" + kKey);
    } else {
      EXPECT_EQ(status.message(), c.refusal);
    }
  }
  // A key file that is a folder cannot be read either.
  fs::remove(dataDir + "/browser-bridge-key.txt");
  fs::create_directories(dataDir + "/browser-bridge-key.txt");
  ChromeLaunch launched;
  EXPECT_EQ(launch(&launched).message(), kKeyUnreadable);
}

TEST_F(Window, NothingIsWritten) {
  install();
  // Records paths with file sizes, not contents: a file that appears, disappears or changes length
  // makes the lists differ.
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
      names.push_back(entry.path().string() + "@" +
                      (entry.is_regular_file() ? std::to_string(fs::file_size(entry.path())) : "dir"));
    }
    // Directory iteration has no specified order, so two unsorted listings could differ without
    // any change.
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = listing();
  ChromeLaunch launched;
  ASSERT_TRUE(launch(&launched));
  // Forces the refusal path, which must leave the folder alone too.
  localState("{");
  EXPECT_FALSE(launch(&launched));
  // The same text that `install` wrote, so the file has its earlier size again and the test's own
  // edit does not show up in the comparison.
  localState("{\"profile\":{\"last_used\":\"Default\"}}");
  EXPECT_EQ(listing(), before);
}

// --- Starting the window -----------------------------------------------------------------

// The argument list the stand-in in `dir` recorded.
std::string recordedArgs(const std::string& dir) {
  // `openApp` returns without waiting for the program, so the record has to be polled for. The
  // steady clock keeps the limit of ten seconds independent of changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(dir + "/args.done")) return readText(dir + "/args.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Returned instead of hanging; it matches no expected list, so the comparison fails with a
  // readable text.
  return "(never written)";
}

TEST_F(Window, OpenAppStartsChromeWithTheFourArguments) {
  install();
  ChromeLaunch launched;
  ASSERT_TRUE(launch(&launched, {"--profile=Default"}));
  // None of these is exactly "1", so the window must be started for each of them.
  for (const char* value : {"", "true", "0"}) {
    SCOPED_TRACE(value);
    EnvVar desktop("CARE_DESKTOP_TEST", value);
    fs::remove(bin1 + "/args.txt");
    fs::remove(bin1 + "/args.done");
    const Status opened = openApp(dataDir, {"--profile=Default"});
    ASSERT_TRUE(opened) << opened.message();
    std::string expected;
    for (const auto& arg : launched.args) expected += arg + "\n";
    EXPECT_EQ(recordedArgs(bin1), expected);
  }
}

TEST_F(Window, AutomatedRunsOpenNothing) {
  install();
  EnvVar desktop("CARE_DESKTOP_TEST", "1");
  EXPECT_TRUE(openApp(dataDir, {}));
  // With no program in bin1, no key and a profile name that would be refused, success is possible
  // only if the variable is checked before everything else.
  fs::remove(bin1 + "/google-chrome");
  fs::remove(dataDir + "/browser-bridge-key.txt");
  EXPECT_TRUE(openApp(dataDir, {"--profile=Guest Profile"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(bin1 + "/args.done"));
}

TEST_F(Window, RefusalsReachTheCallerOfOpenApp) {
  install();
  fs::remove(dataDir + "/browser-bridge-key.txt");
  EXPECT_EQ(openApp(dataDir, {}).message(), kKeyUnreadable);
  // With the key back, the missing folder of Profile 7 is the one thing left to refuse.
  key(kKey);
  EXPECT_EQ(openApp(dataDir, {"--profile=Profile 7"}).message(), kProfileMissing);
}

TEST_F(Window, AProgramThatCannotStartIsNamedInTheRefusal) {
  install();
  // Readable and writable but not executable: the file is still found as the program, so the
  // failure comes from starting it and not from the search.
  fs::permissions(bin1 + "/google-chrome", fs::perms::owner_read | fs::perms::owner_write);
  const Status opened = openApp(dataDir, {});
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.message().rfind(kWindowStartFailed, 0), 0u) << opened.message();
  // Longer than the fixed prefix, which shows that the reason from `startProcess` was appended.
  EXPECT_GT(opened.message().size(), std::string(kWindowStartFailed).size());
}

}  // namespace
