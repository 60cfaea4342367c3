/*
 * Carries out file operations with POSIX calls and hands failures back as text, an empty text
 * meaning success. A write fills a temporary file beside the target, syncs and closes it, and only
 * then renames it over the target, so a failure before the rename leaves the old content
 * untouched. A read accepts regular files only and gives up once the size limit is passed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "entry/screen/file_store.h"

namespace netin {
namespace {

constexpr int kTemporaryNameAttempts = 100;

// Writes all bytes to the open file; returns 0 or the error number.
int writeAll(int fd, std::string_view bytes) {
  // write may take fewer bytes than asked, so the view shrinks by what was taken; after EINTR the
  // same call is simply repeated.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// The content of the open temporary file, flushed to the disk; returns 0 or the error number.
int fillTemporary(int fd, std::string_view bytes, const std::string& target) {
  // A file that is replaced keeps its access rights; a new one gets those of the umask.
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ::fchmod(fd, existing.st_mode & 07777);
  }
  if (const int error = writeAll(fd, bytes); error != 0) return error;
  // EINVAL and EROFS from fsync mean that the file does not support syncing, so they do not fail
  // the save.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

}  // namespace

std::string failureReason(int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
    case ENOTDIR:
      return "нет такой папки";
    case EACCES:
    case EPERM:
      return "нет прав на запись";
    case ENOSPC:
    case EDQUOT:
      return "диск заполнен";
    case EROFS:
      return "диск только для чтения";
    case EISDIR:
      return "это имя папки";
    case ENAMETOOLONG:
      return "слишком длинное имя";
    default:
      return std::strerror(errorNumber);
  }
}

PathKind PosixFileStore::kindOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return PathKind::kMissing;
  return S_ISDIR(status.st_mode) ? PathKind::kFolder : PathKind::kFile;
}

std::string PosixFileStore::writeWhole(const std::string& path, std::string_view bytes) {
  const std::size_t slash = path.rfind('/');
  // Must come before the slash test: for an empty path both rfind and size() - 1 give npos, and
  // the path would be reported as a folder.
  if (path.empty()) return failureReason(ENOENT);
  if (slash == path.size() - 1) return failureReason(EISDIR);
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string temporary;
  int fd = -1;
  // O_EXCL refuses a name already taken, such as a leftover of an earlier process with the same
  // number; only EEXIST moves on to the next name.
  for (int attempt = 0; fd < 0 && attempt < kTemporaryNameAttempts; ++attempt) {
    temporary =
        folder + ".netin-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return failureReason(errno);
  }
  if (fd < 0) return failureReason(EEXIST);
  int error = fillTemporary(fd, bytes, path);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return failureReason(error);
  }
  return "";
}

std::string PosixFileStore::readWhole(const std::string& path, std::string& bytes) {
  // Not blocking on a FIFO; a device or a folder is no data file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return failureReason(errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return S_ISDIR(status.st_mode) ? failureReason(EISDIR) : "это не файл";
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      return failureReason(error);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // Checked after appending: sixteen full reads of 65536 make exactly 1048576 bytes and pass,
    // one byte more is refused. bytes then holds partial content, so the returned text must be
    // looked at first.
    if (bytes.size() > kLongestDataFile) {
      ::close(fd);
      return "файл слишком велик для netin";
    }
  }
  ::close(fd);
  return "";
}

std::string PosixFileStore::remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return failureReason(errno);
  return "";
}

// The Windows store defines the same function, so a build may link only one of the two.
std::unique_ptr<FileStore> hostFileStore() { return std::make_unique<PosixFileStore>(); }

}  // namespace netin
