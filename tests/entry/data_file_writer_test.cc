// The saving dialogue over files that a test controls, and the real files of the host: the
// entered network is never lost and an existing file never replaced unasked.
#include "entry/writer/data_file_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "entry/writer/data_file.h"
#include "tests/entry/fake_files.h"
#include "tests/entry/screen_fixture.h"

namespace netin {
namespace {

namespace fs = std::filesystem;
using testing::FakeFiles;
using ::testing::StartsWith;

// The suffix counts only with its dot and at the very end, so "dat" and "net.data" both get ".dat"
// added. A name that already ends in it keeps its typed case, and a folder part such as "work/"
// passes through unchanged.
TEST(DataFileName, DatIsAddedUnlessTheNameEndsInItInAnyCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"net", "net.dat"},           {"net.dat", "net.dat"},       {"NET.DAT", "NET.DAT"},
      {"net.Dat", "net.Dat"},       {"net.txt", "net.txt.dat"},   {"dat", "dat.dat"},
      {"work/net", "work/net.dat"}, {"net.data", "net.data.dat"},
  };
  for (const auto& [typed, name] : cases) EXPECT_EQ(dataFileName(typed), name) << typed;
}

// Each test first queues its whole key script, with the checks attached by then(), and only
// afterwards calls write(). The checks run while the dialogue is taking keys, so they see the
// screen as it stands at that point of the script.
class WriterTest : public ::testing::Test, protected testing::ScriptedScreen {
 protected:
  void write() { writeDataFile(screen, *entry, files); }
  std::unique_ptr<NetworkEntry> entry = std::make_unique<NetworkEntry>();
  FakeFiles files;
};

TEST_F(WriterTest, TheNameGetsDatAndTheScreenSaysWhereTheDataWent) {
  entry->sectionCount = 0;
  // The blanks typed round the name stay on the screen but not in the file name. Prompt, blank and
  // "net" fill 44 columns, and the 36 blanks complete the row of 80.
  keys.line(" net ").then([&] {
    EXPECT_EQ(row(1), "Укажите имя файла для сохранения данных  net" + std::string(36, ' '));
    EXPECT_THAT(row(2), StartsWith("Данные записаны в файл net.dat"));
    EXPECT_THAT(row(3), StartsWith("нажмите ENTER"));
  });
  // Text typed at the closing prompt is refused and the prompt waits on; the plain Enter that
  // follows ends the dialogue.
  keys.line("abc").then([&] { EXPECT_THAT(row(4), StartsWith("Redo from start")); });
  keys.enter();
  write();
  EXPECT_TRUE(keys.finished());
  // The count is asserted first because operator[] below would itself create a missing entry.
  ASSERT_EQ(files.files.count("net.dat"), 1u);
  EXPECT_EQ(files.files["net.dat"], dataFileBytes(*entry));
}

TEST_F(WriterTest, AFailedWriteIsReportedOnRow25AndTheNameAskedAgain) {
  // One queued failure spoils only the first write, so the second name goes through.
  files.failures.push_back("нет прав на запись");
  keys.line("ro/net").then([&] {
    EXPECT_THAT(row(25), StartsWith("Файл ro/net.dat не записан: нет прав на запись"));
    EXPECT_EQ(colours(25, 1), kInverseColours);
    EXPECT_EQ(display.beeps(), 1);
    EXPECT_THAT(row(2), StartsWith("Укажите имя файла для сохранения данных "));
  });
  // The second name is typed in two parts, "n" and "et", so that row 25 can be looked at after a
  // single key.
  keys.type("n").then([&] { EXPECT_EQ(row(25), std::string(80, ' ')); });  // gone at the key
  keys.line("et").enter();
  write();
  // The failed attempt is counted as well as the successful one.
  EXPECT_EQ(files.writes, 2);
  EXPECT_EQ(files.files.count("ro/net.dat"), 0u);
  EXPECT_EQ(files.files["net.dat"], dataFileBytes(*entry));
  EXPECT_THAT(row(3), StartsWith("Данные записаны в файл net.dat"));
}

TEST_F(WriterTest, AnExistingFileIsReplacedOnlyAfterYes) {
  struct ReplaceCase {
    const char* answer;
    bool replaces;
  };
  // Only a lone Y in either case replaces the file. An empty answer and even "yes" count as
  // refusals, after which the name is asked again. Each case has its own screen and disk, so no
  // keys or files carry over.
  for (const ReplaceCase& c :
       {ReplaceCase{"Y", true}, ReplaceCase{"y", true}, ReplaceCase{"n", false},
        ReplaceCase{"", false}, ReplaceCase{"yes", false}}) {
    ScriptedScreen fresh;
    FakeFiles disk;
    disk.files["old.dat"] = "kept";
    fresh.keys.line("old").then([&] {
      EXPECT_THAT(fresh.row(2), StartsWith("Файл old.dat уже существует. Заменить? (Y/N) "));
    });
    fresh.keys.line(c.answer);
    // A refusal needs another name in the script before the closing Enter.
    if (!c.replaces) fresh.keys.line("new");
    fresh.keys.enter();
    writeDataFile(fresh.screen, *entry, disk);
    EXPECT_TRUE(fresh.keys.finished()) << c.answer;
    // Both sides are truth values: the old bytes must still be there exactly when the answer was a
    // refusal.
    EXPECT_EQ(disk.files["old.dat"] == "kept", !c.replaces) << c.answer;
    EXPECT_EQ(disk.files.count("new.dat"), c.replaces ? 0u : 1u) << c.answer;
  }
}

TEST_F(WriterTest, AFolderOrAnEmptyNameIsRefused) {
  // The folder bears the name with the suffix added, since "net" is looked up as "net.dat".
  files.folders.insert("net.dat");
  keys.line("net").then(
      [&] { EXPECT_THAT(row(25), StartsWith("Файл net.dat не записан: это имя папки")); });
  keys.line("").then([&] { EXPECT_THAT(row(25), StartsWith("Укажите имя файла")); });
  keys.line("other.DAT").enter();
  write();
  // Neither refused name reaches a write; each costs one beep instead, hence the two beeps below.
  EXPECT_EQ(files.writes, 1);
  EXPECT_EQ(files.files.count("other.DAT"), 1u);
  EXPECT_EQ(display.beeps(), 2);
}

// The host's files, in a folder of the test's own.
class PosixFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's unique name over the X's, so this must be a modifiable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/netin-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // A test may have taken away write permission on the folder, and without it remove_all could
    // not delete the files inside for an ordinary user.
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder_);
  }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  std::string contents(const std::string& name) const {
    // Binary mode keeps each CR LF as it is on disk. A missing file reads as an empty string, so
    // tests check names() or kindOf() where existence matters.
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // The names in the folder, so that a test sees any file left behind.
  std::set<std::string> names() const {
    std::set<std::string> found;
    // The walk does not go into subfolders, and the set makes comparisons independent of the order
    // in which the folder lists its items.
    for (const auto& item : fs::directory_iterator(folder_)) {
      found.insert(item.path().filename().string());
    }
    return found;
  }

  fs::path folder_;
  PosixFileStore store_;
};

TEST_F(PosixFilesTest, WritesANewFileAndReplacesAnOldOneWhole) {
  EXPECT_EQ(store_.kindOf(path("net.dat")), PathKind::kMissing);
  // writeWhole returns an empty string on success and otherwise the reason as text for the user.
  EXPECT_EQ(store_.writeWhole(path("net.dat"), "a\r\nb\r\n"), "");
  EXPECT_EQ(contents("net.dat"), "a\r\nb\r\n");
  EXPECT_EQ(store_.kindOf(path("net.dat")), PathKind::kFile);
  EXPECT_EQ(store_.kindOf(folder_.string()), PathKind::kFolder);
  // The permissions are narrowed to the owner's read and write so that the check below shows the
  // replacement taking them over from the old file.
  fs::permissions(path("net.dat"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(store_.writeWhole(path("net.dat"), "c"), "");
  EXPECT_EQ(contents("net.dat"), "c");  // shorter than before: nothing of the old is left
  EXPECT_EQ(fs::status(path("net.dat")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(names(), std::set<std::string>{"net.dat"});
}

// The new data goes into a file of its own that takes the name only when it is whole: a
// second name of the old file still shows the old bytes. (A file emptied and written in
// place would show the new ones there; unlike a read-only folder, this holds for the
// superuser too.)
TEST_F(PosixFilesTest, AReplacedFileIsANewFileNotTheOldOneRewritten) {
  ASSERT_EQ(store_.writeWhole(path("net.dat"), "old"), "");
  fs::create_hard_link(path("net.dat"), path("second-name.dat"));
  EXPECT_EQ(store_.writeWhole(path("net.dat"), "new"), "");
  EXPECT_EQ(contents("net.dat"), "new");
  EXPECT_EQ(contents("second-name.dat"), "old");
  EXPECT_EQ(names(), (std::set<std::string>{"net.dat", "second-name.dat"}));
}

TEST_F(PosixFilesTest, FailuresSayWhyAndLeaveNothingBehind) {
  EXPECT_EQ(store_.writeWhole(path("missing/net.dat"), "x"), "нет такой папки");
  // This makes "full.dat" a folder with something in it, whose survival shows that the refused
  // write did not clear it away.
  fs::create_directories(path("full.dat/inside"));
  EXPECT_EQ(store_.writeWhole(path("full.dat"), "x"), "это имя папки");
  EXPECT_TRUE(fs::is_directory(path("full.dat/inside")));
  // The missing folder was not created by the first attempt, and no partly written file remains.
  EXPECT_EQ(names(), std::set<std::string>{"full.dat"});
}

TEST_F(PosixFilesTest, AReadOnlyFolderKeepsItsOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
  ASSERT_EQ(store_.writeWhole(path("net.dat"), "old"), "");
  // Read and execute stay, so names() can still list the folder and contents() open the file,
  // while creating or renaming anything in it is denied.
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(store_.writeWhole(path("net.dat"), "new"), "нет прав на запись");
  EXPECT_EQ(contents("net.dat"), "old");
  EXPECT_EQ(names(), std::set<std::string>{"net.dat"});
}

}  // namespace
}  // namespace netin
