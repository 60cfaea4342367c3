#include "calc/host/files_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "calc/host/process_posix.h"

namespace netcalc {
namespace {

constexpr char kSwapFileName[] = "netcalc.$$$";
constexpr char kFolderPattern[] = "netcalc-XXXXXX";

// The open swap file: positioned transfers on a descriptor.
class PosixBlockFile : public BlockFile {
 public:
  explicit PosixBlockFile(int fd) : fd_(fd) {}
  ~PosixBlockFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixBlockFile(const PosixBlockFile&) = delete;
  PosixBlockFile& operator=(const PosixBlockFile&) = delete;

  void seek(uint32_t offset) override { offset_ = offset; }

  std::size_t read(void* buffer, std::size_t size) override {
    return transfer(size, [&](std::size_t done) {
      return pread(fd_, static_cast<char*>(buffer) + done, size - done,
                   static_cast<off_t>(offset_ + done));
    });
  }
  std::size_t write(const void* buffer, std::size_t size) override {
    return transfer(size, [&](std::size_t done) {
      return pwrite(fd_, static_cast<const char*>(buffer) + done, size - done,
                    static_cast<off_t>(offset_ + done));
    });
  }
  int lastError() const override { return lastError_; }
  int close() override {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  // Repeats a partial transfer until the whole size has moved, the file ends or it fails;
  // the number of bytes moved, after which the position lies past them.
  template <typename Step>
  std::size_t transfer(std::size_t size, Step step) {
    std::size_t done = 0;
    lastError_ = 0;
    while (done < size) {
      ssize_t n = step(done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) lastError_ = errno;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    offset_ += done;
    return done;
  }

  int fd_;
  uint64_t offset_ = 0;
  int lastError_ = 0;
};

// A stream buffer over a descriptor that counts the bytes given and those that reached the
// descriptor, and keeps the first failure. After a failure it takes every further byte
// without writing it, so that the count of those given stays whole.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~DescriptorBuffer() override { close(); }
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  WriteOutcome outcome() {
    drain();
    WriteOutcome result;
    if (error_ != 0) result.reason = std::strerror(error_);
    result.delivered = delivered_;
    result.requested = requested_;
    return result;
  }
  WriteOutcome close() {
    if (fd_ < 0) return outcome();
    drain();
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    return outcome();
  }

 protected:
  int_type overflow(int_type c) override {
    drain();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const char* at = pbase();
    std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    requested_ += static_cast<long long>(size);
    while (size > 0 && error_ == 0 && fd_ >= 0) {
      const ssize_t n = ::write(fd_, at, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : EIO;
        break;
      }
      delivered_ += n;
      at += n;
      size -= static_cast<std::size_t>(n);
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
  }

  int fd_;
  int error_ = 0;
  long long delivered_ = 0;
  long long requested_ = 0;
  char buffer_[8192];
};

}  // namespace

class DescriptorStream : public std::ostream {
 public:
  explicit DescriptorStream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }
  DescriptorBuffer& buffer() { return buffer_; }

 private:
  DescriptorBuffer buffer_;
};

namespace {

// A file being written, counted as incomplete (removed by a signal that ends the run) until
// it is finished.
class PosixOutputFile : public OutputFile {
 public:
  PosixOutputFile(int fd, const std::string& path)
      : stream_(fd), handle_(registerTemporaryPath(path, TemporaryKind::kFile)) {}
  ~PosixOutputFile() override { unregisterTemporaryPath(handle_); }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  std::ostream& stream() override { return stream_; }
  WriteOutcome finish() override {
    stream_.flush();
    WriteOutcome outcome = stream_.buffer().close();
    unregisterTemporaryPath(handle_);
    handle_ = -1;
    return outcome;
  }

 private:
  DescriptorStream stream_;
  int handle_;
};

}  // namespace

// In one pass of reads into one buffer, as large as the file where its size is known. A
// file that opens but cannot be read (a directory) is one that cannot be read, not an
// empty one.
std::optional<std::string> PosixFileSystem::readFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  struct stat status {};
  const std::size_t expected = fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
                                   ? static_cast<std::size_t>(status.st_size)
                                   : 0;
  // One byte beyond the expected size, so that the end is seen without a second buffer.
  bytes.resize(expected + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(2 * bytes.size() + 4096);
    const ssize_t n = read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  close(fd);
  bytes.resize(filled);
  return bytes;
}

FileSystem::ReadStatus PosixFileSystem::readFileUpTo(const std::string& path, std::size_t maxBytes,
                                                     std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadStatus::kCannotRead;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<unsigned long long>(status.st_size) > maxBytes) {
    close(fd);
    return ReadStatus::kTooLarge;
  }
  // Whatever the size says (a device, a pipe, a file that grows), at most one byte more
  // than the limit is read.
  bytes.assign(maxBytes + 1, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      bytes.clear();
      return ReadStatus::kCannotRead;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  close(fd);
  if (filled > maxBytes) {
    bytes.clear();
    return ReadStatus::kTooLarge;
  }
  bytes.resize(filled);
  bytes.shrink_to_fit();
  return ReadStatus::kRead;
}

std::unique_ptr<OutputFile> PosixFileSystem::createOutputFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixOutputFile>(fd, path);
}

std::unique_ptr<std::ostream> PosixFileSystem::createFile(const std::string& path) {
  auto out = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (!out->is_open()) return nullptr;
  return out;
}

void PosixFileSystem::removeFile(const std::string& path) { unlink(path.c_str()); }

std::string driveDirectory(char drive, const char* temporaryDirectory) {
  if (drive == 'C' || drive == 'c') {
    if (temporaryDirectory != nullptr && *temporaryDirectory != '\0') return temporaryDirectory;
    return "/tmp";
  }
  if (drive >= 'A' && drive <= 'Z') drive = static_cast<char>(drive - 'A' + 'a');
  if (drive < 'a' || drive > 'z') return "";
  return std::string("/mnt/") + drive;
}

PosixSwapFileHost::PosixSwapFileHost(std::string directory, std::string dosName)
    : directory_(std::move(directory)), dosName_(std::move(dosName)) {}

std::unique_ptr<PosixSwapFileHost> PosixSwapFileHost::forDrive(char drive) {
  return std::make_unique<PosixSwapFileHost>(driveDirectory(drive, std::getenv("TMPDIR")),
                                             std::string(1, drive) + ":\\netcalc.$$$");
}

PosixSwapFileHost::~PosixSwapFileHost() = default;

std::string PosixSwapFileHost::swapPath() const {
  if (directory_.empty()) return dosName_;
  const std::string folder = folder_.empty() ? directory_ + "/" + kFolderPattern : folder_;
  return folder + "/" + kSwapFileName;
}

std::unique_ptr<BlockFile> PosixSwapFileHost::openSwapFile() {
  if (directory_.empty()) return nullptr;
  if (folder_.empty()) {
    std::string pattern = directory_ + "/" + kFolderPattern;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) return nullptr;  // mkdtemp makes it with mode 0700
    folder_ = name.data();
    // A signal that ends the run removes the file, then the folder.
    folderHandle_ = registerTemporaryPath(folder_, TemporaryKind::kFolder);
    fileHandle_ = registerTemporaryPath(swapPath(), TemporaryKind::kFile);
  }
  const std::string path = swapPath();
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixBlockFile>(fd);
}

void PosixSwapFileHost::removeSwapFile() {
  if (folder_.empty()) return;
  unlink(swapPath().c_str());
  rmdir(folder_.c_str());
  unregisterTemporaryPath(fileHandle_);
  unregisterTemporaryPath(folderHandle_);
  fileHandle_ = folderHandle_ = -1;
  folder_.clear();
}

std::ostream* PosixPrinter::open() {
  if (stream_) return stream_.get();
  struct stat status {};
  if (!mayCreate_ && stat(path_.c_str(), &status) != 0) return nullptr;
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return nullptr;
  stream_ = std::make_unique<DescriptorStream>(fd);
  return stream_.get();
}

PosixPrinter::PosixPrinter() : path_(kDefaultDevice), mayCreate_(false) {}
PosixPrinter::PosixPrinter(std::string path) : path_(std::move(path)), mayCreate_(true) {}
PosixPrinter::~PosixPrinter() = default;

WriteOutcome PosixPrinter::outcome() {
  if (!stream_) return {};
  stream_->flush();
  return stream_->buffer().outcome();
}

}  // namespace netcalc
