#include "calc/host/files_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace netcalc {
namespace {

constexpr char kSwapFileName[] = "netcalc.$$$";
constexpr char kFolderPattern[] = "netcalc-XXXXXX";

// The open swap file: positioned transfers on a descriptor.
class PosixBlockFile : public BlockFile {
 public:
  explicit PosixBlockFile(int fd) : fd_(fd) {}
  ~PosixBlockFile() override { close(fd_); }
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

 private:
  // Repeats a partial transfer until the whole size has moved, the file ends or it fails;
  // the number of bytes moved, after which the position lies past them.
  template <typename Step>
  std::size_t transfer(std::size_t size, Step step) {
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = step(done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    offset_ += done;
    return done;
  }

  int fd_;
  uint64_t offset_ = 0;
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
  folder_.clear();
}

std::ostream* PosixPrinter::open() {
  if (stream_) return stream_.get();
  struct stat status {};
  if (!mayCreate_ && stat(path_.c_str(), &status) != 0) return nullptr;
  auto out = std::make_unique<std::ofstream>(path_, std::ios::binary | std::ios::trunc);
  if (!out->is_open()) return nullptr;
  stream_ = std::move(out);
  return stream_.get();
}

}  // namespace netcalc
