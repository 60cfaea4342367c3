// The Windows host layer of netcalc, run under Wine by tools/test-windows.sh: drives, the
// private swap folder and its access list, whole files in binary mode under any name, the
// printer file, and the piped answers and keys.
#include <windows.h>
// After windows.h, which they need:
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "calc/host/console_win32.h"
#include "calc/host/files_win32.h"
#include "calc/host/wide_text.h"

namespace netcalc {
namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& path) {
  const std::wstring wide = path.wstring();
  return utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

// A fresh folder under the temporary folder for one test, removed with what is left in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    path_ =
        fs::temp_directory_path() / ("netcalc-host-test-" + std::to_string(GetCurrentProcessId()) +
                                     "-" + std::to_string(++count_));
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  static inline int count_ = 0;
  fs::path path_;
};

std::wstring sidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return L"";
  std::wstring result(text);
  LocalFree(text);
  return result;
}

std::wstring currentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
  unsigned char buffer[256];
  DWORD size = 0;
  const bool got = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  CloseHandle(token);
  return got ? sidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) : L"";
}

TEST(Win32DriveDirectoryTest, DrivesMapToFolders) {
  struct Case {
    char drive;
    std::string temporary;
    std::string directory;
  };
  const Case cases[] = {
      {'C', "C:\\Users\\a\\AppData\\Local\\Temp\\", "C:\\Users\\a\\AppData\\Local\\Temp"},
      {'c', "C:\\Temp", "C:\\Temp"},
      {'C', "C:\\", "C:\\"},  // the root keeps its "\"
      {'d', "C:\\Temp\\", "D:"},
      {'Z', "C:\\Temp\\", "Z:"},
      {'1', "C:\\Temp\\", ""},
      {':', "C:\\Temp\\", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win32DriveDirectory(c.drive, c.temporary), c.directory) << c.drive;
  }
}

TEST(Win32SwapFileHostTest, TheSwapFileLivesInAPrivateFolderOfItsOwn) {
  ScratchFolder scratch;
  Win32SwapFileHost host(utf8(scratch.path()), "C:\\netcalc.$$$");
  EXPECT_EQ(host.swapPath(), utf8(scratch.path()) + "\\netcalc-XXXXXX\\netcalc.$$$");
  std::unique_ptr<BlockFile> file = host.openSwapFile();
  ASSERT_NE(file, nullptr);
  const fs::path swap = fs::u8path(host.swapPath());
  const fs::path folder = swap.parent_path();
  EXPECT_EQ(folder.parent_path(), scratch.path());
  EXPECT_EQ(folder.filename().string().substr(0, 8), "netcalc-");
  EXPECT_EQ(folder.filename().string().size(), 14u);
  EXPECT_EQ(swap.filename().string(), "netcalc.$$$");

  // Positioned whole-block transfers.
  const char block[] = "0123456789";
  file->seek(100);
  EXPECT_EQ(file->write(block, 10), 10u);
  char back[10] = {};
  file->seek(104);
  EXPECT_EQ(file->read(back, 6), 6u);
  EXPECT_EQ(std::string(back, 6), "456789");
  EXPECT_EQ(file->read(back, 4), 0u);  // beyond the end
  file.reset();
  EXPECT_EQ(fs::file_size(swap), 110u);

  // The access list admits the user alone (Wine, which keeps it as the mode 0700 of a Unix
  // folder, shows LocalSystem beside the user, as Windows' own folders have it).
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, &acl, nullptr, &descriptor),
            ERROR_SUCCESS);
  ASSERT_NE(acl, nullptr);
  const std::wstring user = currentUserSid();
  bool userAdmitted = false;
  for (DWORD k = 0; k < acl->AceCount; ++k) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(acl, k, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    const std::wstring sid = sidText(&allowed->SidStart);
    EXPECT_TRUE(sid == user || sid == L"S-1-5-18")
        << "admitted: " << utf16ToUtf8(std::u16string(sid.begin(), sid.end()));
    userAdmitted = userAdmitted || sid == user;
  }
  EXPECT_TRUE(userAdmitted);
  LocalFree(descriptor);

  // A later opening reuses the folder and truncates the file; another host makes its own.
  file = host.openSwapFile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(fs::u8path(host.swapPath()).parent_path(), folder);
  EXPECT_EQ(fs::file_size(swap), 0u);
  Win32SwapFileHost other(utf8(scratch.path()), "C:\\netcalc.$$$");
  ASSERT_NE(other.openSwapFile(), nullptr);
  EXPECT_NE(other.swapPath(), host.swapPath());
  other.removeSwapFile();

  file.reset();
  host.removeSwapFile();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

TEST(Win32SwapFileHostTest, AFolderThatCannotBeMadeNamesThePathTried) {
  ScratchFolder scratch;
  Win32SwapFileHost missing(utf8(scratch.path() / "none"), "C:\\netcalc.$$$");
  EXPECT_EQ(missing.openSwapFile(), nullptr);
  EXPECT_EQ(missing.swapPath(), utf8(scratch.path() / "none") + "\\netcalc-XXXXXX\\netcalc.$$$");
  Win32SwapFileHost noDrive("", "1:\\netcalc.$$$");
  EXPECT_EQ(noDrive.openSwapFile(), nullptr);
  EXPECT_EQ(noDrive.swapPath(), "1:\\netcalc.$$$");
}

TEST(Win32FileSystemTest, BytesStayAsTheyAreUnderAnyName) {
  ScratchFolder scratch;
  Win32FileSystem files;
  const std::string bytes("line\r\nbare\n\x1a\xff\x80 end", 20);
  for (const std::string& name : {std::string("net.dat"), std::string("сеть №1.dat")}) {
    const std::string path = utf8(scratch.path()) + "\\" + name;
    {
      std::unique_ptr<std::ostream> out = files.createFile(path);
      ASSERT_NE(out, nullptr) << name;
      out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_TRUE(fs::exists(scratch.path() / fs::u8path(name))) << name;
    EXPECT_EQ(files.readFile(path), bytes) << name;
    // "/" works as well as "\".
    EXPECT_EQ(files.readFile(utf8(scratch.path()) + "/" + name), bytes) << name;
    files.removeFile(path);
    EXPECT_FALSE(fs::exists(scratch.path() / fs::u8path(name))) << name;
  }
  EXPECT_EQ(files.readFile(utf8(scratch.path() / "missing.dat")), std::nullopt);
  EXPECT_EQ(files.readFile(utf8(scratch.path())), std::nullopt);  // a folder is no file
  EXPECT_EQ(files.createFile(utf8(scratch.path() / "none" / "x.out")), nullptr);
  files.removeFile(utf8(scratch.path() / "missing.dat"));  // no error
}

TEST(Win32PrinterTest, ANamedFileIsCreatedEmptiedAndKeptOpen) {
  ScratchFolder scratch;
  const fs::path path = scratch.path() / "lp.txt";
  {
    std::ofstream old(path, std::ios::binary);
    old << "old contents";
  }
  Win32Printer printer(utf8(path));
  std::error_code error;
  std::ostream* out = printer.open(error);
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(error);
  EXPECT_EQ(printer.open(error), out);
  *out << "page\r\n";
  out->flush();
  EXPECT_EQ(fs::file_size(path), 6u);
  Win32Printer none(utf8(scratch.path() / "none" / "lp.txt"));
  EXPECT_EQ(none.open(error), nullptr);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_EQ(Win32Printer().name(), "PRN");
}

TEST(Win32FileSystemTest, AReplacementTakesTheNameOnlyAtCommit) {
  ScratchFolder scratch;
  Win32FileSystem files;
  const std::string path = utf8(scratch.path() / "net.out");
  const auto names = [&] {
    std::set<std::string> found;
    for (const auto& item : fs::directory_iterator(scratch.path())) {
      found.insert(item.path().filename().string());
    }
    return found;
  };
  std::error_code error;
  {
    std::unique_ptr<ReplacementFile> file = files.replaceFile(path, error);
    ASSERT_NE(file, nullptr) << error.message();
    file->stream() << "first\r\n";
    EXPECT_FALSE(fs::exists(scratch.path() / "net.out"));  // not before the commit
    EXPECT_FALSE(file->commit());
  }
  EXPECT_EQ(files.readFile(path), "first\r\n");
  {
    std::unique_ptr<ReplacementFile> file = files.replaceFile(path, error);
    ASSERT_NE(file, nullptr);
    file->stream() << "half";
  }  // not committed: the old file stays, the temporary one goes
  EXPECT_EQ(files.readFile(path), "first\r\n");
  EXPECT_EQ(names(), std::set<std::string>{"net.out"});
  {
    std::unique_ptr<ReplacementFile> file = files.replaceFile(path, error);
    ASSERT_NE(file, nullptr);
    file->stream() << "2";
    EXPECT_FALSE(file->commit());
  }
  EXPECT_EQ(files.readFile(path), "2");
  EXPECT_EQ(names(), std::set<std::string>{"net.out"});

  // A read-only file is not replaced; a folder, or a folder that is missing, cannot be.
  SetFileAttributesW(fs::path(scratch.path() / "net.out").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(files.replaceFile(path, error), nullptr);
  EXPECT_EQ(error, std::errc::permission_denied);
  SetFileAttributesW(fs::path(scratch.path() / "net.out").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(files.replaceFile(utf8(scratch.path()), error), nullptr);
  EXPECT_EQ(error, std::errc::is_a_directory);
  EXPECT_EQ(files.replaceFile(utf8(scratch.path() / "none" / "x.out"), error), nullptr);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_EQ(error.message(), std::make_error_code(std::errc::no_such_file_or_directory).message());
  // The export name of the drive-relative D:net.dat would name a hidden stream of a file "D".
  fs::create_directory(scratch.path() / "out.dat");
  EXPECT_EQ(files.replaceFile(utf8(scratch.path() / "out.dat") + "\\D:net.dat", error), nullptr);
  EXPECT_EQ(error, std::errc::invalid_argument);
  EXPECT_TRUE(fs::is_empty(scratch.path() / "out.dat"));
  fs::remove(scratch.path() / "out.dat");

  // A device is written directly.
  EXPECT_TRUE(files.isDevice("NUL"));
  EXPECT_FALSE(files.isDevice(path));
  EXPECT_FALSE(files.isDevice(utf8(scratch.path())));
  std::unique_ptr<ReplacementFile> device = files.replaceFile("NUL", error);
  ASSERT_NE(device, nullptr) << error.message();
  device->stream() << "gone";
  EXPECT_FALSE(device->commit());
  EXPECT_EQ(names(), std::set<std::string>{"net.out"});
}

// Up to a limit, whole; one byte beyond the limit is too large, and so is a file whose size
// alone says so.
TEST(Win32FileSystemTest, ReadUpToALimit) {
  ScratchFolder scratch;
  Win32FileSystem files;
  std::string bytes(200000, '\0');
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>('a' + k % 23);
  const std::string path = utf8(scratch.path() / "net.dat");
  std::ofstream(scratch.path() / "net.dat", std::ios::binary) << bytes;
  struct Case {
    std::size_t limit;
    FileSystem::ReadStatus status;
  };
  const Case cases[] = {{200000, FileSystem::ReadStatus::kRead},
                        {1000000, FileSystem::ReadStatus::kRead},
                        {199999, FileSystem::ReadStatus::kTooLarge},
                        {0, FileSystem::ReadStatus::kTooLarge}};
  for (const Case& c : cases) {
    std::string read;
    EXPECT_EQ(files.readFileUpTo(path, c.limit, read), c.status) << c.limit;
    if (c.status == FileSystem::ReadStatus::kRead) {
      EXPECT_TRUE(read == bytes) << read.size();
    } else {
      EXPECT_TRUE(read.empty());
    }
  }
  std::string read;
  EXPECT_EQ(files.readFileUpTo(utf8(scratch.path() / "none.dat"), 100, read),
            FileSystem::ReadStatus::kCannotRead);
}

// Only a regular file is read, within its limit: a device and a folder are refused.
TEST(Win32FileSystemTest, ReadRegularFileRefusesDevicesAndFolders) {
  using R = FileSystem::RegularRead;
  ScratchFolder scratch;
  Win32FileSystem files;
  std::ofstream(scratch.path() / "net.xy", std::ios::binary) << "1 0 0\r\n";  // 7 bytes
  const struct {
    std::string path;
    std::size_t limit;
    R status;
  } cases[] = {
      {utf8(scratch.path() / "net.xy"), 7, R::kRead},
      {utf8(scratch.path() / "net.xy"), 6, R::kTooLarge},
      {utf8(scratch.path() / "none.xy"), 100, R::kMissing},
      {utf8(scratch.path()), 100, R::kNotRegular},
      {"NUL", 100, R::kNotRegular},
  };
  for (const auto& c : cases) {
    std::string bytes;
    std::error_code error;
    EXPECT_EQ(files.readRegularFile(c.path, c.limit, bytes, error), c.status) << c.path;
    EXPECT_EQ(bytes, c.status == R::kRead ? "1 0 0\r\n" : "") << c.path;
  }
}

TEST(Win32FileSystemTest, ReadableFilesAndTheSameFile) {
  ScratchFolder scratch;
  Win32FileSystem files;
  const std::string path = utf8(scratch.path() / "net.dat");
  files.createFile(path).reset();
  EXPECT_FALSE(files.checkReadable(path));
  EXPECT_EQ(files.checkReadable(utf8(scratch.path() / "none.dat")),
            std::errc::no_such_file_or_directory);
  EXPECT_EQ(files.checkReadable(utf8(scratch.path())), std::errc::is_a_directory);
  EXPECT_TRUE(files.checkReadable("NUL"));  // a device is no data file
  EXPECT_TRUE(files.sameFile(path, utf8(scratch.path()) + "/net.dat"));
  EXPECT_TRUE(files.sameFile(path, utf8(scratch.path() / "NET.DAT")));  // names ignore case
  files.createFile(utf8(scratch.path() / "other.dat")).reset();
  EXPECT_FALSE(files.sameFile(path, utf8(scratch.path() / "other.dat")));
  EXPECT_FALSE(files.sameFile(path, utf8(scratch.path() / "none.dat")));
  std::error_code renamed = files.renameFile(path, utf8(scratch.path() / "other.dat"));
  EXPECT_FALSE(renamed);
  EXPECT_FALSE(fs::exists(scratch.path() / "net.dat"));
}

// A file of its own in the temporary folder, removed when it is closed ("D"). Not
// std::tmpfile(), which makes its file in the root of the drive and may fail there.
std::FILE* scratchStream() {
  static int made = 0;
  const fs::path path =
      fs::temp_directory_path() / ("netcalc-console-test-" + std::to_string(GetCurrentProcessId()) +
                                   "-" + std::to_string(made++) + ".tmp");
  return _wfopen(path.wstring().c_str(), L"w+bD");
}

// A file that stands in for a piped standard input.
std::FILE* inputOf(const std::string& bytes) {
  std::FILE* file = scratchStream();
  if (file == nullptr) return nullptr;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  return file;
}

TEST(Win32ConsoleTest, PipedAnswersAndKeysAreTakenAsOnLinux) {
  std::FILE* input = inputOf("net\r\n\nlast");
  std::FILE* output = scratchStream();
  ASSERT_NE(input, nullptr);
  ASSERT_NE(output, nullptr);
  {
    Win32Console console(input, output);
    std::string line;
    ASSERT_TRUE(console.readLine(line));
    EXPECT_EQ(line, "net");
    ASSERT_TRUE(console.readLine(line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(console.readLine(line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(console.readLine(line));
  }
  std::fclose(input);

  // Keys: a line end (CR LF, CR or LF) is one Enter, UTF-8 characters their CP866 bytes, a
  // character that CP866 lacks is passed over, the end of input is ESC.
  input = inputOf(
      "N\r\nН\rв\n\xE2\x82\xAC"
      "b");
  ASSERT_NE(input, nullptr);
  {
    Win32Console console(input, output);
    const int expected[] = {'N', 13, 0x8D, 13, 0xA2, 13, 'b', 27, 27};
    for (int key : expected) EXPECT_EQ(console.readKey(), key);
  }
  std::fclose(input);
  std::fclose(output);
}

}  // namespace
}  // namespace netcalc
