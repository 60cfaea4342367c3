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

namespace netcalc {

// How the writing of a file or to the printer went: the system's reason of the first
// failure (empty when every byte arrived), and how many bytes arrived of those given.
struct WriteOutcome {
  std::string reason;
  long long delivered = 0;
  long long requested = 0;
  bool ok() const { return reason.empty(); }
};

// A file being written, with every write and the close checked.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual std::ostream& stream() = 0;
  // Writes out what is buffered and closes the file; says how that and every write before
  // it went. Call once.
  virtual WriteOutcome finish() = 0;
};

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

  // A file created or emptied whose writes and close are checked; null when it cannot be
  // created. Until finish() the file is incomplete: a signal that ends the run removes it
  // (a real file system's business). This default form writes through createFile and
  // takes the stream's state for the outcome.
  virtual std::unique_ptr<OutputFile> createOutputFile(const std::string& path);

  enum class ReadStatus { kRead, kCannotRead, kTooLarge };
  // The file's bytes when it holds at most maxBytes; kTooLarge, without reading it whole,
  // when it holds more (a device such as /dev/zero counts by what it gives). This default
  // form reads the whole file through readFile.
  virtual ReadStatus readFileUpTo(const std::string& path, std::size_t maxBytes,
                                  std::string& bytes);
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
  // The printer stream, or null when it cannot be opened.
  virtual std::ostream* open() = 0;
  // The device or file name, for messages.
  virtual std::string name() const = 0;
  // Sends out what the stream holds and says how the printing since the printer was
  // opened went.
  virtual WriteOutcome outcome() { return {}; }
};

}  // namespace netcalc

#endif  // CALC_HOST_FILES_H_
