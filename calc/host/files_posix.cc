#include "calc/host/files_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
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

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// Writes all of size bytes; the number written, short of size (errno set) when a write
// fails.
std::size_t writeAll(int fd, const char* bytes, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, bytes + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  return written;
}

// The folder part of a path ("." when it has none) and the last part.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
std::string lastPartOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A replacement being written: the temporary file, renamed over the final name by
// commit(). For a device there is no temporary file and commit() closes the device.
class PosixReplacementFile : public ReplacementFile {
 public:
  // handle: the temporary path's registration (registerTemporaryPath), -1 for a device.
  PosixReplacementFile(int fd, std::string name, std::string temporary, std::string target,
                       int handle)
      : stream_(fd),
        name_(std::move(name)),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        handle_(handle) {}
  ~PosixReplacementFile() override {
    if (committed_) return;
    if (!finished_) stream_.close();
    if (!temporary_.empty()) unlink(temporary_.c_str());
    unregisterTemporaryPath(handle_);
  }
  PosixReplacementFile(const PosixReplacementFile&) = delete;
  PosixReplacementFile& operator=(const PosixReplacementFile&) = delete;

  std::ostream& stream() override { return stream_; }
  const std::string& name() const override { return name_; }

  std::error_code finish() override {
    if (finished_) return finishError_;
    finished_ = true;
    std::error_code error = stream_.error();
    // On the disk before it takes the name, so that a crash leaves the old file or the new.
    if (!error && !temporary_.empty() && fsync(stream_.fd()) != 0 && errno != EINVAL) {
      error = lastError();
    }
    const std::error_code closed = stream_.close();
    if (!error) error = closed;
    if (error && !temporary_.empty()) unlink(temporary_.c_str());
    finishError_ = error;
    return error;
  }

  std::error_code commit() override {
    std::error_code error = finish();
    if (!error && !temporary_.empty() && rename(temporary_.c_str(), target_.c_str()) != 0) {
      error = lastError();
      unlink(temporary_.c_str());
    }
    unregisterTemporaryPath(handle_);
    committed_ = true;
    return error;
  }

 private:
  DescriptorStream stream_;
  std::string name_;
  std::string temporary_;  // empty for a device
  std::string target_;
  int handle_;
  bool finished_ = false;
  std::error_code finishError_;
  bool committed_ = false;
};

}  // namespace

class DescriptorStream::Buffer : public std::streambuf {
 public:
  explicit Buffer(int fd) : fd_(fd) {}
  int fd_;
  int error_ = 0;
  long long delivered_ = 0;  // bytes that reached the descriptor

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (error_ != 0 || fd_ < 0) return 0;
    const std::size_t written = writeAll(fd_, s, static_cast<std::size_t>(n));
    delivered_ += static_cast<long long>(written);
    if (written != static_cast<std::size_t>(n)) {
      error_ = errno != 0 ? errno : EIO;
      return 0;
    }
    return n;
  }
};

DescriptorStream::DescriptorStream(int fd)
    : std::ostream(nullptr), buffer_(std::make_unique<Buffer>(fd)) {
  rdbuf(buffer_.get());
}

DescriptorStream::~DescriptorStream() { close(); }

std::error_code DescriptorStream::close() {
  if (buffer_->fd_ >= 0) {
    if (::close(buffer_->fd_) != 0 && buffer_->error_ == 0 && errno != EINTR) {
      buffer_->error_ = errno;
    }
    buffer_->fd_ = -1;
  }
  return error();
}

std::error_code DescriptorStream::error() const {
  return buffer_->error_ == 0 ? std::error_code()
                              : std::error_code(buffer_->error_, std::generic_category());
}

int DescriptorStream::fd() const { return buffer_->fd_; }

long long DescriptorStream::delivered() const { return buffer_->delivered_; }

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

namespace {

// Reads the open file at most maxBytes + 1 bytes far and closes it: kRead with the bytes,
// kTooLarge when there are more than maxBytes, kCannotRead (errno set) on a read error. The
// buffer starts at the size the file gives (one byte more, to see its end) or 64 KB, and
// grows by doubling, so a small file does not cost the whole limit.
FileSystem::ReadStatus readOpenFile(int fd, const struct stat& status, std::size_t maxBytes,
                                    std::string& bytes) {
  using ReadStatus = FileSystem::ReadStatus;
  const std::size_t most = maxBytes + 1;
  std::size_t room =
      S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) + 1 : std::size_t{1} << 16;
  bytes.assign(std::min(room, most), '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() == most) break;
      bytes.resize(std::min(2 * bytes.size(), most), '\0');
    }
    const ssize_t n = read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int failure = errno;
      close(fd);
      bytes.clear();
      errno = failure;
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

}  // namespace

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
  return readOpenFile(fd, status, maxBytes, bytes);
}

FileSystem::RegularRead PosixFileSystem::readRegularFile(const std::string& path,
                                                         std::size_t maxBytes, std::string& bytes,
                                                         std::error_code& error) {
  error.clear();
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = lastError();
    return errno == ENOENT ? RegularRead::kMissing : RegularRead::kCannotRead;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    error = lastError();
    close(fd);
    return RegularRead::kCannotRead;
  }
  if (!S_ISREG(status.st_mode)) {
    error = std::make_error_code(S_ISDIR(status.st_mode) ? std::errc::is_a_directory
                                                         : std::errc::invalid_argument);
    close(fd);
    return RegularRead::kNotRegular;
  }
  if (static_cast<unsigned long long>(status.st_size) > maxBytes) {
    close(fd);
    return RegularRead::kTooLarge;
  }
  switch (readOpenFile(fd, status, maxBytes, bytes)) {
    case ReadStatus::kRead:
      return RegularRead::kRead;
    case ReadStatus::kTooLarge:
      return RegularRead::kTooLarge;
    case ReadStatus::kCannotRead:
      break;
  }
  error = lastError();
  return RegularRead::kCannotRead;
}

std::unique_ptr<std::ostream> PosixFileSystem::createFile(const std::string& path) {
  auto out = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (!out->is_open()) return nullptr;
  return out;
}

void PosixFileSystem::removeFile(const std::string& path) { unlink(path.c_str()); }

std::error_code PosixFileSystem::checkReadable(const std::string& path) {
  // Non-blocking, so that a named pipe cannot hold the run at the opening.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return lastError();
  struct stat status {};
  std::error_code error;
  if (fstat(fd, &status) != 0) {
    error = lastError();
  } else if (S_ISDIR(status.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else if (!S_ISREG(status.st_mode)) {
    error = std::make_error_code(std::errc::invalid_argument);
  }
  close(fd);
  return error;
}

bool PosixFileSystem::isDevice(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

bool PosixFileSystem::sameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::unique_ptr<ReplacementFile> PosixFileSystem::replaceFile(const std::string& path,
                                                              std::error_code& error) {
  error.clear();
  struct stat status {};
  const bool exists = stat(path.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
    return nullptr;
  }
  if (exists && !S_ISREG(status.st_mode)) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      error = lastError();
      return nullptr;
    }
    return std::make_unique<PosixReplacementFile>(fd, path, "", path, -1);
  }
  // A file that may not be written is not replaced behind its owner's back.
  if (exists && access(path.c_str(), W_OK) != 0) {
    error = lastError();
    return nullptr;
  }
  std::string target = path;
  if (exists) {
    std::vector<char> resolved(PATH_MAX + 1);
    if (realpath(path.c_str(), resolved.data()) != nullptr) target = resolved.data();
  }
  const std::string folder = folderOf(target);
  // The file system's limit on one name; NAME_MAX where it gives none.
  const long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t longest = nameMax > 0 ? static_cast<std::size_t>(nameMax) : NAME_MAX;
  const std::string base = folder == "/" ? "/" : folder + "/";
  const mode_t mode = exists ? (status.st_mode & 07777) : 0666;
  for (int attempt = 0;; ++attempt) {
    std::string temporary =
        base + temporaryNameFor(lastPartOf(target), static_cast<unsigned long long>(getpid()),
                                attempt, longest);
    // A signal that ends the run removes the half-written file: the path is known to the
    // handler before the file exists, so that no moment leaves it behind.
    const int handle = registerTemporaryPath(temporary, TemporaryKind::kFile);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) unregisterTemporaryPath(handle);
    if (fd >= 0) {
      // The old file's permissions, or those a new file gets (the umask applies).
      if (exists) {
        fchmod(fd, mode);
      } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, mode & ~mask);
      }
      return std::make_unique<PosixReplacementFile>(fd, path, std::move(temporary), target, handle);
    }
    if (errno != EEXIST || attempt >= 100) {
      error = lastError();
      return nullptr;
    }
  }
}

std::error_code PosixFileSystem::renameFile(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return lastError();
  return {};
}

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
    // A signal that ends the run removes the file, then the folder; none comes between the
    // folder's making and its registration.
    const InterruptsHeld held;
    if (mkdtemp(name.data()) == nullptr) return nullptr;  // mkdtemp makes it with mode 0700
    folder_ = name.data();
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

std::ostream* PosixPrinter::open(std::error_code& error) {
  error.clear();
  if (stream_) return stream_.get();
  const int flags = O_WRONLY | O_TRUNC | O_CLOEXEC | (mayCreate_ ? O_CREAT : 0);
  const int fd = ::open(path_.c_str(), flags, 0666);
  if (fd < 0) {
    error = lastError();
    return nullptr;
  }
  stream_ = std::make_unique<DescriptorStream>(fd);
  return stream_.get();
}

Printer::Outcome PosixPrinter::outcome() {
  if (!stream_) return {};
  stream_->flush();
  return {stream_->error(), stream_->delivered()};
}

}  // namespace netcalc
