// The real file services of netcalc on a POSIX host: whole files as bytes, the swap file in
// a folder private to the run, and the printer device.
#ifndef CALC_HOST_FILES_POSIX_H_
#define CALC_HOST_FILES_POSIX_H_

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "calc/host/files.h"

namespace netcalc {

// Files at host paths, used as typed, opened in binary mode.
class PosixFileSystem : public FileSystem {
 public:
  std::optional<std::string> readFile(const std::string& path) override;
  ReadStatus readFileUpTo(const std::string& path, std::size_t maxBytes,
                          std::string& bytes) override;
  RegularRead readRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                              std::error_code& error) override;
  std::unique_ptr<std::ostream> createFile(const std::string& path) override;
  void removeFile(const std::string& path) override;
  std::error_code checkReadable(const std::string& path) override;
  bool isDevice(const std::string& path) override;
  bool sameFile(const std::string& a, const std::string& b) override;
  // The temporary file is ".NAME-PID-N.tmp" in the folder of the final name (of the file a
  // link points to, so that the link stays), made with the old file's permissions. A
  // device (such as /dev/null) is written directly, and commit only closes it.
  std::unique_ptr<ReplacementFile> replaceFile(const std::string& path,
                                               std::error_code& error) override;
  std::error_code renameFile(const std::string& from, const std::string& to) override;
};

// An output stream on a file descriptor that it owns. Every write goes straight to the
// descriptor; the first failure is kept (error()) and leaves the stream bad.
class DescriptorStream : public std::ostream {
 public:
  explicit DescriptorStream(int fd);
  ~DescriptorStream() override;
  DescriptorStream(const DescriptorStream&) = delete;
  DescriptorStream& operator=(const DescriptorStream&) = delete;
  // Closes the descriptor; the first failure of a write or of the close, if any.
  std::error_code close();
  std::error_code error() const;
  int fd() const;
  // Bytes that reached the descriptor.
  long long delivered() const;

 private:
  class Buffer;
  std::unique_ptr<Buffer> buffer_;
};

// The directory that stands for a DOS drive: drive C (either case) is the system's
// temporary directory (temporaryDirectory, the value of TMPDIR, or /tmp when it is unset or
// empty); any other letter X is /mnt/x in lower case. A character that is not a letter
// names no drive: the result is empty.
std::string driveDirectory(char drive, const char* temporaryDirectory);

// The swap file "netcalc.$$$" in a folder "netcalc-XXXXXX" of its own (mode 0700, made by
// mkdtemp, so nobody can have placed it there first) inside the drive's directory. The
// folder is made at the first opening and reused, with the file truncated, by later ones.
class PosixSwapFileHost : public SwapFileHost {
 public:
  // directory: where the private folder is made; empty means that there is no such drive.
  // dosName: the path the system itself would use ("D:\netcalc.$$$"), named in the
  // message when there is no directory to try.
  PosixSwapFileHost(std::string directory, std::string dosName);
  // The swap host of a drive letter, as driveDirectory maps it with TMPDIR.
  static std::unique_ptr<PosixSwapFileHost> forDrive(char drive);
  ~PosixSwapFileHost() override;
  PosixSwapFileHost(const PosixSwapFileHost&) = delete;
  PosixSwapFileHost& operator=(const PosixSwapFileHost&) = delete;

  // Null when the folder or the file cannot be made; swapPath() then names the path tried
  // (with the folder still as its pattern "netcalc-XXXXXX" when the folder failed).
  std::unique_ptr<BlockFile> openSwapFile() override;
  std::string swapPath() const override;
  // Removes the file and the folder, when this host made them; missing ones are no error.
  void removeSwapFile() override;

 private:
  std::string directory_;
  std::string dosName_;
  std::string folder_;  // the private folder once made, else empty
  // Their handles with the paths a signal that ends the run removes.
  int folderHandle_ = -1;
  int fileHandle_ = -1;
};

// The printer: a device (default /dev/lp0) or a file, opened for writing at the first
// open() of the run, emptied, and kept open for the rest of the run. Only a path the user
// named is created when missing: a missing default device is a printer that cannot be
// opened, not a new file in /dev.
class PosixPrinter : public Printer {
 public:
  static constexpr char kDefaultDevice[] = "/dev/lp0";
  PosixPrinter() : path_(kDefaultDevice), mayCreate_(false) {}
  explicit PosixPrinter(std::string path) : path_(std::move(path)), mayCreate_(true) {}
  // Null when the device or file cannot be opened (the next call tries again).
  std::ostream* open(std::error_code& error) override;
  std::string name() const override { return path_; }
  Outcome outcome() override;

 private:
  std::string path_;
  bool mayCreate_;
  std::unique_ptr<DescriptorStream> stream_;
};

}  // namespace netcalc

#endif  // CALC_HOST_FILES_POSIX_H_
