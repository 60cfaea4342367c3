// The real file services of netcalc on Windows: whole files as bytes (binary mode, so that
// the CP866 bytes and CR LF line ends stay exactly as on Linux), the swap file in a folder
// private to the run, and the printer port. Paths are UTF-8 inside the program and UTF-16 at
// the system call; drive letters and both "\" and "/" are taken as Windows takes them.
#ifndef CALC_HOST_FILES_WIN32_H_
#define CALC_HOST_FILES_WIN32_H_

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "calc/host/files.h"

namespace netcalc {

// Failures are reported as the portable error numbers (std::errc) that the Windows error
// codes stand for, so that a message names the same reason in the same words as on Linux.
class Win32FileSystem : public FileSystem {
 public:
  std::optional<std::string> readFile(const std::string& path) override;
  ReadStatus readFileUpTo(const std::string& path, std::size_t maxBytes,
                          std::string& bytes) override;
  RegularRead readRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                              std::error_code& error) override;
  std::unique_ptr<std::ostream> createFile(const std::string& path) override;
  void removeFile(const std::string& path) override;
  std::error_code checkReadable(const std::string& path) override;
  // A character device (PRN, LPT1, COM1, NUL, CON) or a named pipe.
  bool isDevice(const std::string& path) override;
  // The same volume and file index.
  bool sameFile(const std::string& a, const std::string& b) override;
  std::string resolvedName(const std::string& path) override;
  // The temporary file is ".NAME-PID-N.tmp" in the folder of the final name; commit puts it
  // in place with ReplaceFile, which keeps the old file's attributes and access list (or moves
  // it there when there was no file). A read-only file is not replaced. A device is written
  // directly, and commit only closes it.
  std::unique_ptr<ReplacementFile> replaceFile(const std::string& path,
                                               std::error_code& error) override;
  std::error_code renameFile(const std::string& from, const std::string& to) override;
};

// The portable error number (std::errc, generic category) of a Windows error code; codes
// without one keep the system's category.
std::error_code win32ErrorCode(unsigned long error);

// An output stream on a file handle that it owns. Every write goes straight to the handle;
// the first failure is kept (error()) and leaves the stream bad.
class HandleStream : public std::ostream {
 public:
  explicit HandleStream(void* handle);
  ~HandleStream() override;
  HandleStream(const HandleStream&) = delete;
  HandleStream& operator=(const HandleStream&) = delete;
  // Closes the handle; the first failure of a write or of the close, if any.
  std::error_code close();
  std::error_code error() const;
  void* handle() const;

 private:
  class Buffer;
  std::unique_ptr<Buffer> buffer_;
};

// The directory that stands for a DOS drive: drive C (either case) is the user's temporary
// folder (temporaryFolder, as GetTempPath gives it, without its last "\"); any other letter
// X is that drive's root, "X:" in upper case. A character that is not a letter names no
// drive: the result is empty.
std::string win32DriveDirectory(char drive, const std::string& temporaryFolder);

// The swap file "netcalc.$$$" in a folder "netcalc-XXXXXX" of its own inside the drive's
// directory: made at the first opening under a new random name (a name that already exists
// is never reused, so nobody can have placed it there first) with an access list that
// admits the user alone, and reused, with the file truncated, by later openings.
class Win32SwapFileHost : public SwapFileHost {
 public:
  // directory: where the private folder is made; empty means that there is no such drive.
  // dosName: the path the system itself would use ("D:\netcalc.$$$"), named in the
  // message when there is no directory to try.
  Win32SwapFileHost(std::string directory, std::string dosName);
  static std::unique_ptr<Win32SwapFileHost> forDrive(char drive);
  ~Win32SwapFileHost() override;
  Win32SwapFileHost(const Win32SwapFileHost&) = delete;
  Win32SwapFileHost& operator=(const Win32SwapFileHost&) = delete;

  std::unique_ptr<BlockFile> openSwapFile() override;
  std::string swapPath() const override;
  void removeSwapFile() override;

 private:
  std::string directory_;
  std::string dosName_;
  std::string folder_;     // the private folder once made, else empty
  int folderHandle_ = -1;  // registered for removal if an interrupt ends the run
  int fileHandle_ = -1;
};

// The printer: the device PRN unless --printer names a port (LPT2, COM1, ...) or a file;
// opened for writing at the first open() of the run, emptied, and kept open for the rest of
// the run. Only a path the user named is created when missing.
class Win32Printer : public Printer {
 public:
  static constexpr char kDefaultDevice[] = "PRN";
  Win32Printer() : path_(kDefaultDevice), mayCreate_(false) {}
  explicit Win32Printer(std::string path) : path_(std::move(path)), mayCreate_(true) {}
  std::ostream* open(std::error_code& error) override;
  std::string name() const override { return path_; }

 private:
  std::string path_;
  bool mayCreate_;
  std::unique_ptr<HandleStream> stream_;
};

}  // namespace netcalc

#endif  // CALC_HOST_FILES_WIN32_H_
