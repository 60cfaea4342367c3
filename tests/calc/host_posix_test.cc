#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "calc/host/console_posix.h"
#include "calc/host/files_posix.h"
#include "calc/model/messages.h"
#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

using testing::expectFatal;

// A fresh directory under /tmp for one test, removed with what is left in it.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/netcalc-host-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ScratchDirectory() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

TEST(DriveDirectoryTest, DrivesMapToDirectories) {
  struct Case {
    char drive;
    const char* temporary;
    std::string directory;
  };
  const Case cases[] = {
      {'C', "/var/tmp", "/var/tmp"}, {'c', "/var/tmp", "/var/tmp"},
      {'C', nullptr, "/tmp"},        {'C', "", "/tmp"},
      {'D', "/var/tmp", "/mnt/d"},   {'q', nullptr, "/mnt/q"},
      {'1', "/var/tmp", ""},         {'/', nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(driveDirectory(c.drive, c.temporary), c.directory) << c.drive;
  }
}

TEST(SwapFileHostTest, PrivateFolderMadeAtFirstOpeningReusedAndRemoved) {
  ScratchDirectory scratch;
  PosixSwapFileHost host(scratch.path(), "C:\\netcalc.$$$");
  EXPECT_EQ(host.swapPath(), scratch.path() + "/netcalc-XXXXXX/netcalc.$$$");

  SwapStore store(host);
  SectionInts given{};
  given[1] = 7;
  store.save<kGivenPipeBlock>(given);
  const std::string path = host.swapPath();
  const std::string folder = path.substr(0, path.rfind('/'));
  ASSERT_EQ(folder.substr(0, scratch.path().size() + 9), scratch.path() + "/netcalc-");
  EXPECT_NE(folder, scratch.path() + "/netcalc-XXXXXX");
  struct stat status {};
  ASSERT_EQ(stat(folder.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 3610);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  // A second run at the same time gets a folder of its own.
  PosixSwapFileHost other(scratch.path(), "C:\\netcalc.$$$");
  ASSERT_NE(other.openSwapFile(), nullptr);
  EXPECT_NE(other.swapPath(), path);
  other.removeSwapFile();

  // After the report has closed the store, the next save reopens the same path, truncated.
  SectionReals pressure{};
  store.save<kNodePressureBlock>(pressure);
  store.close();
  SourceInts nodes{};
  store.save<kSourceNodeBlock>(nodes);
  EXPECT_EQ(host.swapPath(), path);
  EXPECT_EQ(fileBytes(path).size(), 7330u);  // block 7 ends at 7210 + 120
  SourceInts back{};
  store.load<kSourceNodeBlock>(back);
  EXPECT_EQ(back, nodes);

  store.close();
  host.removeSwapFile();
  EXPECT_FALSE(exists(path));
  EXPECT_FALSE(exists(folder));
  host.removeSwapFile();  // nothing left: no complaint
}

TEST(SwapFileHostTest, FailuresNameThePathTried) {
  struct stat status {};
  if (stat("/mnt/q", &status) == 0) GTEST_SKIP() << "/mnt/q exists here";
  struct Case {
    char drive;
    std::string message;
  };
  const Case cases[] = {
      {'Q', "Не могу открыть временный файл '/mnt/q/netcalc-XXXXXX/netcalc.$$$'\n"},
      {'1', "Не могу открыть временный файл '1:\\netcalc.$$$'\n"},
  };
  for (const Case& c : cases) {
    auto host = PosixSwapFileHost::forDrive(c.drive);
    SwapStore store(*host);
    SectionInts given{};
    expectFatal([&] { store.save<kGivenPipeBlock>(given); }, kStatusNoSwapFile, c.message);
  }
}

TEST(SwapFileHostTest, FileThatCannotBeMadeInItsFolder) {
  ScratchDirectory scratch;
  PosixSwapFileHost host(scratch.path(), "C:\\netcalc.$$$");
  auto file = host.openSwapFile();
  ASSERT_NE(file, nullptr);
  file.reset();
  const std::string path = host.swapPath();
  // Someone replaced the file with a directory: the opening fails and names the file.
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  EXPECT_EQ(host.openSwapFile(), nullptr);
  EXPECT_EQ(host.swapPath(), path);
  rmdir(path.c_str());
  host.removeSwapFile();  // the folder, and its place among the paths a signal removes
}

TEST(FileSystemTest, BytesUnchangedAndFailuresAsValues) {
  ScratchDirectory scratch;
  PosixFileSystem files;
  const std::string path = scratch.path() + "/net.out";
  const std::string bytes = "\x8f\xe0\xae\r\n\x1a\0z";
  {
    auto out = files.createFile(path);
    ASSERT_NE(out, nullptr);
    out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  EXPECT_EQ(files.readFile(path), bytes);
  files.createFile(path).reset();  // emptied when it exists
  EXPECT_EQ(files.readFile(path), "");
  files.removeFile(path);
  EXPECT_EQ(files.readFile(path), std::nullopt);
  files.removeFile(path);
  EXPECT_EQ(files.readFile(scratch.path()), std::nullopt);  // opens, but cannot be read
  EXPECT_EQ(files.createFile(scratch.path() + "/missing/net.out"), nullptr);
}

// Up to a limit, whole: from a regular file and from a pipe, whose size is not known before
// and whose bytes run past the first 64 KB of room; one byte beyond the limit is too large
// (the limit is one below the pipe's bytes, so that the reader takes them all before it
// stops and the writer never meets a closed pipe).
TEST(FileSystemTest, ReadUpToALimitFromFilesAndPipes) {
  ScratchDirectory scratch;
  PosixFileSystem files;
  std::string bytes(200000, '\0');
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>('a' + k % 23);
  const std::string plain = scratch.path() + "/net.dat";
  std::ofstream(plain, std::ios::binary) << bytes;
  const std::string pipe = scratch.path() + "/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    bool fromPipe;
    std::size_t limit;
    FileSystem::ReadStatus status;
  };
  const Case cases[] = {{false, 200000, FileSystem::ReadStatus::kRead},
                        {false, 199999, FileSystem::ReadStatus::kTooLarge},
                        {true, 200000, FileSystem::ReadStatus::kRead},
                        {true, 199999, FileSystem::ReadStatus::kTooLarge}};
  for (const Case& c : cases) {
    std::thread writer;
    if (c.fromPipe) writer = std::thread([&] { std::ofstream(pipe, std::ios::binary) << bytes; });
    std::string read;
    EXPECT_EQ(files.readFileUpTo(c.fromPipe ? pipe : plain, c.limit, read), c.status)
        << c.fromPipe << " " << c.limit;
    if (c.status == FileSystem::ReadStatus::kRead) {
      EXPECT_TRUE(read == bytes) << read.size();
    }
    if (writer.joinable()) writer.join();
  }
}

// Only a regular file is read, up to its limit: a named pipe with no writer, a device (also
// through a link) and a folder are refused at once, a huge sparse file by its size. The
// reads run on a thread watched for 10 s; should one block, a writer opened on the pipe
// releases it, so that the test fails instead of hanging.
TEST(FileSystemTest, ReadRegularFileRefusesPipesDevicesFoldersAndHugeFiles) {
  using R = FileSystem::RegularRead;
  ScratchDirectory scratch;
  PosixFileSystem files;
  const std::string dir = scratch.path();
  std::ofstream(dir + "/net.xy", std::ios::binary) << "1 0 0\n2 1 1\n";  // 12 bytes
  ASSERT_EQ(mkfifo((dir + "/pipe.xy").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir + "/zero.xy").c_str()), 0);
  { std::ofstream sparse(dir + "/sparse.xy", std::ios::binary); }
  ASSERT_EQ(truncate((dir + "/sparse.xy").c_str(), off_t{1} << 30), 0);  // 1 GB of holes
  const struct {
    std::string path;
    std::size_t limit;
    R status;
    std::errc error;
  } cases[] = {
      {dir + "/net.xy", 12, R::kRead, {}},
      {dir + "/net.xy", 11, R::kTooLarge, {}},
      {dir + "/missing.xy", 100, R::kMissing, std::errc::no_such_file_or_directory},
      {dir, 100, R::kNotRegular, std::errc::is_a_directory},
      {dir + "/pipe.xy", 100, R::kNotRegular, std::errc::invalid_argument},
      {dir + "/zero.xy", 100, R::kNotRegular, std::errc::invalid_argument},
      {"/dev/null", 100, R::kNotRegular, std::errc::invalid_argument},
      {dir + "/sparse.xy", 1 << 20, R::kTooLarge, {}},
  };
  std::atomic<bool> done{false};
  std::thread reads([&] {
    for (const auto& c : cases) {
      std::string bytes = "old";
      std::error_code error;
      EXPECT_EQ(files.readRegularFile(c.path, c.limit, bytes, error), c.status) << c.path;
      EXPECT_EQ(error.value(), static_cast<int>(c.error)) << c.path << ": " << error.message();
      EXPECT_EQ(bytes, c.status == R::kRead ? "1 0 0\n2 1 1\n" : "") << c.path;
    }
    done = true;
  });
  for (int k = 0; k < 1000 && !done; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!done) {
    ADD_FAILURE() << "a read blocked";
    close(open((dir + "/pipe.xy").c_str(), O_WRONLY | O_NONBLOCK));
    close(open((dir + "/pipe.xy").c_str(), O_RDWR));
  }
  reads.join();
}

// A directory given as a data file opens but cannot be read: it is a file that cannot be
// opened, never a crash of the run.
TEST(FileSystemTest, DirectoryCannotBeRead) {
  ScratchDirectory scratch;
  PosixFileSystem files;
  EXPECT_EQ(files.readFile(scratch.path()), std::nullopt);
}

// A replacement takes the name only at its commit; until then, and after a failure, the old
// file stays as it was and no temporary file is left behind.
TEST(FileSystemTest, ReplacementTakesTheNameOnlyWhenCommitted) {
  namespace fs = std::filesystem;
  ScratchDirectory scratch;
  PosixFileSystem files;
  const std::string path = scratch.path() + "/net.out";
  { std::ofstream(path) << "old report"; }
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto onlyTheReport = [&] {
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);
  };
  std::error_code error;
  {
    auto file = files.replaceFile(path, error);
    ASSERT_NE(file, nullptr) << error.message();
    file->stream() << "half a report";
    EXPECT_EQ(fileBytes(path), "old report");
  }  // never committed: the run failed
  EXPECT_EQ(fileBytes(path), "old report");
  onlyTheReport();
  {
    auto file = files.replaceFile(path, error);
    ASSERT_NE(file, nullptr);
    file->stream() << "new report";
    EXPECT_FALSE(file->commit());
  }
  EXPECT_EQ(fileBytes(path), "new report");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  onlyTheReport();

  // Through a link the file it names is replaced and the link stays.
  const std::string link = scratch.path() + "/link.out";
  fs::create_symlink(path, link);
  {
    auto file = files.replaceFile(link, error);
    ASSERT_NE(file, nullptr);
    file->stream() << "via the link";
    EXPECT_FALSE(file->commit());
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fileBytes(path), "via the link");
  EXPECT_TRUE(files.sameFile(link, path));
  EXPECT_FALSE(files.sameFile(link, scratch.path() + "/missing"));

  // A device is written directly; its write errors come back from the commit.
  {
    auto file = files.replaceFile("/dev/full", error);
    ASSERT_NE(file, nullptr);
    file->stream() << "cannot fit";
    EXPECT_EQ(file->commit(), std::errc::no_space_on_device);
  }
  EXPECT_EQ(files.replaceFile(scratch.path(), error), nullptr);
  EXPECT_EQ(error, std::errc::is_a_directory);
  EXPECT_EQ(files.replaceFile(scratch.path() + "/no/net.out", error), nullptr);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(FileSystemTest, OnlyReadableRegularFilesAreDataFiles) {
  ScratchDirectory scratch;
  PosixFileSystem files;
  const std::string data = scratch.path() + "/net.dat";
  { std::ofstream(data) << "data"; }
  const std::string fifo = scratch.path() + "/pipe.dat";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(files.checkReadable(data));
  EXPECT_EQ(files.checkReadable(scratch.path()), std::errc::is_a_directory);
  EXPECT_EQ(files.checkReadable(scratch.path() + "/missing.dat"),
            std::errc::no_such_file_or_directory);
  EXPECT_TRUE(files.checkReadable(fifo));  // and it does not wait for a writer
  EXPECT_TRUE(files.checkReadable("/dev/null"));
  // Devices and pipes, which an interactive answer names as typed.
  EXPECT_TRUE(files.isDevice("/dev/null"));
  EXPECT_TRUE(files.isDevice(fifo));
  EXPECT_FALSE(files.isDevice(data));
  EXPECT_FALSE(files.isDevice(scratch.path()));
  EXPECT_FALSE(files.isDevice(scratch.path() + "/missing.out"));
}

TEST(PrinterTest, OpenedOnceEmptiedAndKeptOpen) {
  ScratchDirectory scratch;
  const std::string path = scratch.path() + "/lp";
  { std::ofstream(path) << "old pages"; }
  {
    PosixPrinter printer(path);
    EXPECT_EQ(printer.name(), path);
    std::error_code error;
    std::ostream* first = printer.open(error);
    ASSERT_NE(first, nullptr);
    *first << "page 1\f";
    EXPECT_EQ(printer.open(error), first);  // the second report of the run goes on the same stream
    *first << "page 2\f";
  }
  EXPECT_EQ(fileBytes(path), "page 1\fpage 2\f");

  PosixPrinter missing(scratch.path() + "/no/such/device");
  std::error_code error;
  EXPECT_EQ(missing.open(error), nullptr);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(PrinterTest, MissingDefaultDeviceIsNotCreated) {
  if (exists(PosixPrinter::kDefaultDevice)) GTEST_SKIP() << "a printer device exists here";
  PosixPrinter printer;
  EXPECT_EQ(printer.name(), "/dev/lp0");
  std::error_code error;
  EXPECT_EQ(printer.open(error), nullptr);
  EXPECT_EQ(error.message(), "No such file or directory");
  EXPECT_FALSE(exists(PosixPrinter::kDefaultDevice));
}

// Input from a string through a stream; the console text goes to a temporary file because
// the terminal path cannot be opened.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fallback_ = std::tmpfile();
    ASSERT_NE(fallback_, nullptr);
  }
  void TearDown() override {
    if (input_) std::fclose(input_);
    std::fclose(fallback_);
  }
  PosixConsole& console(const std::string& input) {
    console_.reset();
    if (input_) std::fclose(input_);
    text_ = input;
    input_ = fmemopen(text_.data(), text_.size(), "r");
    console_ = std::make_unique<PosixConsole>(input_, fallback_, "/nonexistent/tty");
    return *console_;
  }
  std::string shown() {
    std::rewind(fallback_);
    std::string bytes;
    for (int c; (c = std::fgetc(fallback_)) != EOF;) bytes += static_cast<char>(c);
    return bytes;
  }

 private:
  std::string text_;
  std::FILE* input_ = nullptr;
  std::FILE* fallback_ = nullptr;
  std::unique_ptr<PosixConsole> console_;
};

TEST_F(ConsoleTest, LinesWithoutTheirLineEnds) {
  PosixConsole& c = console("net\r\nres.lst\n\nlast");
  std::string line;
  const char* expected[] = {"net", "res.lst", "", "last"};
  for (const char* answer : expected) {
    ASSERT_TRUE(c.readLine(line));
    EXPECT_EQ(line, answer);
  }
  EXPECT_FALSE(c.readLine(line));
}

TEST_F(ConsoleTest, KeysWithoutTerminalAsCp866Bytes) {
  // N, Cyrillic н (AD) and В (82), the euro sign (not in CP866: ignored), CR, then the end.
  PosixConsole& c = console("Nн€В\r");
  EXPECT_EQ(c.readKey(), 'N');
  EXPECT_EQ(c.readKey(), 0xAD);
  EXPECT_EQ(c.readKey(), 0x82);
  EXPECT_EQ(c.readKey(), 13);
  EXPECT_EQ(c.readKey(), 27);
}

TEST_F(ConsoleTest, PipedKeysAreTheInputsCharacters) {
  // Without a terminal a key is the next character: CR (0D) is Enter, an LF is no key of
  // the page prompt and is passed over (so "N\n" is N alone, not N and then Enter); the LF
  // of a CR LF does not leak into the next answer either.
  PosixConsole& c = console("\r\n\nN\n\r\rB\r\nnext\r\n");
  const int expected[] = {13, 'N', 13, 13, 'B', 13};
  for (int key : expected) EXPECT_EQ(c.readKey(), key);
  std::string line;
  ASSERT_TRUE(c.readLine(line));
  EXPECT_EQ(line, "next");
  EXPECT_FALSE(c.readLine(line));
  // Only line ends follow: they are no keys, and the end of input is ESC.
  EXPECT_EQ(console("\n\n").readKey(), 27);
}

TEST_F(ConsoleTest, PipedCp866BytesAreTheirKeys) {
  // A byte that cannot begin a UTF-8 character is taken as the CP866 byte it is: Н (8D),
  // н (AD), В (82) and в (A2) written in CP866 work like their UTF-8 twins.
  PosixConsole& c = console("\x8d\xad\x82\xa2");
  const int expected[] = {0x8D, 0xAD, 0x82, 0xA2, 27};
  for (int key : expected) EXPECT_EQ(c.readKey(), key);
}

TEST_F(ConsoleTest, TextGoesToTheFallbackWithoutTerminal) {
  PosixConsole& c = console("");
  EXPECT_FALSE(c.onTerminal());
  c.write("Анализ графа сети ...\n\r");
  EXPECT_EQ(shown(), "Анализ графа сети ...\n\r");
}

// A pseudo-terminal as the input: each key is typed only once the console has switched the
// terminal to non-canonical, no-echo mode (a canonical terminal would hold it back until a
// line end), and the mode is back as it was after each key.
class TerminalKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) GTEST_SKIP() << "no pty";
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    input_ = fdopen(slave_, "r");
    ASSERT_NE(input_, nullptr);
  }
  void TearDown() override {
    if (input_) std::fclose(input_);
    if (master_ >= 0) close(master_);
  }
  bool canonical() {
    termios mode{};
    tcgetattr(slave_, &mode);
    return (mode.c_lflag & ICANON) != 0;
  }
  // Waits up to two seconds for the terminal to be in the wanted mode.
  bool waitForMode(bool wantCanonical) {
    for (int k = 0; k < 2000; ++k) {
      if (canonical() == wantCanonical) return true;
      usleep(1000);
    }
    return false;
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  int master_ = -1;
  int slave_ = -1;
  std::FILE* input_ = nullptr;
};

TEST_F(TerminalKeyTest, RawKeysAndModeRestored) {
  termios before{};
  ASSERT_EQ(tcgetattr(slave_, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  PosixConsole console(input_, stderr, "/nonexistent/tty");
  std::vector<int> keys;
  std::atomic<int> done{0};
  std::thread reader([&] {
    for (int k = 0; k < 3; ++k) {
      keys.push_back(console.readKey());
      done = k + 1;
    }
  });
  bool raw = waitForMode(false);
  EXPECT_TRUE(raw);
  if (raw) type("н");
  for (int k = 0; k < 2000 && done < 1; ++k) usleep(1000);
  raw = done == 1 && waitForMode(false);
  EXPECT_TRUE(raw);
  if (raw) {
    type("\x1b[A");  // an arrow key: passed over whole
    usleep(300000);
    type("B");
  }
  for (int k = 0; k < 2000 && done < 2; ++k) usleep(1000);
  raw = done == 2 && waitForMode(false);
  EXPECT_TRUE(raw);
  if (raw) type("\r");
  for (int k = 0; k < 2000 && done < 3; ++k) usleep(1000);
  if (done < 3) {  // let the reader see the end of input rather than hang
    close(master_);
    master_ = -1;
  }
  reader.join();
  EXPECT_EQ(keys, (std::vector<int>{0xAD, 'B', 13}));
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  if (master_ >= 0) {  // nothing was echoed back to the terminal's side
    pollfd entry{master_, POLLIN, 0};
    EXPECT_EQ(poll(&entry, 1, 50), 0);
  }
}

}  // namespace
}  // namespace netcalc
