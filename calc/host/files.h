// The file services that the calculation uses, behind narrow interfaces so that tests can
// run on memory and inject failures. The real ones (files_posix.cc) use host paths as
// typed, never transcoded.
#ifndef CALC_HOST_FILES_H_
#define CALC_HOST_FILES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

namespace netcalc {

// A file written under a temporary name in the folder of its final name and put in place
// only by commit(), so that a run that fails half way never leaves a short file under the
// final name nor destroys the file that was there.
class ReplacementFile {
 public:
  // A file that was not committed is removed; the file under the final name stays as it was.
  virtual ~ReplacementFile() = default;
  // The binary stream to write into.
  virtual std::ostream& stream() = 0;
  // The final name, as given.
  virtual const std::string& name() const = 0;
  // Writes the file out under its temporary name: every byte written and on the disk, the
  // file closed. commit() then only gives it its final name, so that several files can be
  // finished first and put in place together. On failure (a write that failed, a full disk)
  // the temporary file is removed, the old file stays, and the result is the system's reason,
  // which commit() gives again. A second call returns the first one's result.
  virtual std::error_code finish() = 0;
  // Completes the file: finish() when not done yet, then the rename over its final name.
  // On failure the temporary file is removed, the old file stays, and the result is the
  // system's reason.
  virtual std::error_code commit() = 0;
};

// The name of the temporary file that stands for lastPart (the last part of a file's path)
// while it is written: ".NAME-PID-N.tmp", N counting attempts. When that would be longer
// than nameMax bytes (the file system's limit on one name), NAME is cut, at a whole UTF-8
// character, and followed by "~" and 16 hexadecimal digits of a hash of the whole name, so
// that every legal name has a temporary name and two long names sharing a beginning do not
// share one.
std::string temporaryNameFor(const std::string& lastPart, unsigned long long processId, int attempt,
                             std::size_t nameMax);

// The largest data file netcalc reads: a network at full capacity is under 100 KB.
constexpr std::size_t kDataFileLimit = 16u << 20;

// Whole files, read and written as bytes. DOS text translation is dos_text.h's business.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The file's bytes, or nothing when it cannot be opened or read.
  virtual std::optional<std::string> readFile(const std::string& path) = 0;
  // A binary stream on the file, created or emptied; null when it cannot be created.
  // The file is complete when the stream is destroyed.
  virtual std::unique_ptr<std::ostream> createFile(const std::string& path) = 0;
  // Removes the file; a missing file is no error.
  virtual void removeFile(const std::string& path) = 0;

  // Nothing when path names a regular file that can be opened for reading; otherwise the
  // reason (missing, no permission, a folder or a device).
  virtual std::error_code checkReadable(const std::string& path) = 0;
  // Whether path names an existing device or named pipe (neither a regular file nor a
  // folder), also through a link.
  virtual bool isDevice(const std::string& path) = 0;
  // Whether both paths name the same existing file, also through links.
  virtual bool sameFile(const std::string& a, const std::string& b) = 0;
  // The path as the system would find it: absolute, its links and "." and ".." parts
  // resolved as far as the path exists, the rest taken as written (case folded where the
  // system ignores case). Two paths of files that do not exist yet name the same file when
  // their resolved names are equal. This default form resolves through the real file system.
  virtual std::string resolvedName(const std::string& path);
  // A new version of the file at path (see ReplacementFile). A path that names a device is
  // written directly. Null, with the reason in error, when the temporary file cannot be
  // made in path's folder, path names a folder, or an existing file may not be written.
  virtual std::unique_ptr<ReplacementFile> replaceFile(const std::string& path,
                                                       std::error_code& error) = 0;
  // Gives the file at from the name to (replacing a file there).
  virtual std::error_code renameFile(const std::string& from, const std::string& to) = 0;

  enum class ReadStatus { kRead, kCannotRead, kTooLarge };
  // The file's bytes when it holds at most maxBytes; kTooLarge, without reading it whole,
  // when it holds more (a device such as /dev/zero counts by what it gives). This default
  // form reads the whole file through readFile.
  virtual ReadStatus readFileUpTo(const std::string& path, std::size_t maxBytes,
                                  std::string& bytes);

  enum class RegularRead { kRead, kMissing, kNotRegular, kTooLarge, kCannotRead };
  // The bytes of the regular file at path when it holds at most maxBytes. It is opened
  // without blocking, so that a named pipe with no writer cannot hold the run, and read only
  // when it is a regular file: a named pipe, a device or a folder, also through a link, is
  // kNotRegular; a file whose size is beyond maxBytes is kTooLarge without being read (one
  // that grows is read up to one byte beyond). kMissing when there is nothing at path;
  // error: the system's reason for kNotRegular and kCannotRead. This default form, for
  // hosts without such files, reads through readFileUpTo.
  virtual RegularRead readRegularFile(const std::string& path, std::size_t maxBytes,
                                      std::string& bytes, std::error_code& error);
};

// The open swap file: positioned whole-block transfers.
class BlockFile {
 public:
  virtual ~BlockFile() = default;
  virtual void seek(uint32_t offset) = 0;
  // Number of bytes transferred.
  virtual std::size_t read(void* buffer, std::size_t size) = 0;
  virtual std::size_t write(const void* buffer, std::size_t size) = 0;
  // The system's error number of the last transfer that moved less than asked, 0 if none
  // or when it ran into the end of the file.
  virtual int lastError() const { return 0; }
  // Closes the file; the system's error number when that fails, else 0. Call once.
  virtual int close() { return 0; }
};

// Where the swap file lives. The real one keeps it in a folder private to the run, created
// at the first opening in the directory of the chosen drive.
class SwapFileHost {
 public:
  virtual ~SwapFileHost() = default;
  // Opens the swap file for reading and writing, created or truncated to zero length.
  // Null on failure; swapPath() then names the path that was tried.
  virtual std::unique_ptr<BlockFile> openSwapFile() = 0;
  // The swap file's path (the print spool reuses it once the store is closed).
  virtual std::string swapPath() const = 0;
  // End of a normal run: removes the swap file and its private folder, if they exist.
  virtual void removeSwapFile() = 0;
};

// The printer device (PRN), opened when paged printing starts.
class Printer {
 public:
  virtual ~Printer() = default;
  // The printer stream, or null, with the system's reason in error, when it cannot be
  // opened.
  virtual std::ostream* open(std::error_code& error) = 0;
  // The device or file name, for messages.
  virtual std::string name() const = 0;
  // How the printing since the printer was opened went: the first failure of a write, if
  // any, and how many bytes reached the printer.
  struct Outcome {
    std::error_code error;
    long long delivered = 0;
  };
  virtual Outcome outcome() { return {}; }
};

}  // namespace netcalc

#endif  // CALC_HOST_FILES_H_
