// netin's files on Windows, run under Wine by tools/test-windows.sh: a data file written whole
// under any name, an old one replaced whole, and failures that say why and leave nothing
// behind.
#include "entry/screen/file_store_win32.h"

#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace netin {
namespace {

namespace fs = std::filesystem;

class Win32FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("netin-files-test-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The path as the program holds it: UTF-8.
  std::string path(const std::string& name) const {
    const std::u8string text = (folder_ / fs::u8path(name)).u8string();
    return std::string(text.begin(), text.end());
  }
  std::string contents(const std::string& name) const {
    std::ifstream in(folder_ / fs::u8path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& item : fs::directory_iterator(folder_)) {
      const std::u8string name = item.path().filename().u8string();
      found.insert(std::string(name.begin(), name.end()));
    }
    return found;
  }

  fs::path folder_;
  Win32FileStore store_;
};

TEST_F(Win32FilesTest, WritesANewFileAndReplacesAnOldOneWhole) {
  for (const std::string name : {"net.dat", "сеть.dat"}) {
    EXPECT_EQ(store_.kindOf(path(name)), PathKind::kMissing);
    EXPECT_EQ(store_.writeWhole(path(name), "a\r\nb\r\n\x1a"), "") << name;
    EXPECT_EQ(contents(name), "a\r\nb\r\n\x1a") << name;  // bytes as they are
    EXPECT_EQ(store_.kindOf(path(name)), PathKind::kFile);
    EXPECT_EQ(store_.writeWhole(path(name), "c"), "") << name;
    EXPECT_EQ(contents(name), "c") << name;  // shorter than before: nothing of the old is left
  }
  EXPECT_EQ(store_.kindOf(path("")), PathKind::kFolder);
  EXPECT_EQ(names(), (std::set<std::string>{"net.dat", "сеть.dat"}));
}

TEST_F(Win32FilesTest, FailuresSayWhyAndLeaveNothingBehind) {
  EXPECT_EQ(store_.writeWhole(path("missing/net.dat"), "x"), "нет такой папки");
  fs::create_directories(folder_ / "full.dat" / "inside");
  EXPECT_EQ(store_.writeWhole(path("full.dat"), "x"), "это имя папки");
  EXPECT_EQ(store_.writeWhole(path("full.dat") + "\\", "x"), "это имя папки");
  EXPECT_TRUE(fs::is_directory(folder_ / "full.dat" / "inside"));
  EXPECT_EQ(names(), std::set<std::string>{"full.dat"});
}

}  // namespace
}  // namespace netin
