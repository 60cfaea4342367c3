// In-memory stand-ins for the host: files, the swap file (with injectable failures), a
// scripted console and a printer, so that tests drive the phases without a disk or terminal.
#ifndef TESTS_CALC_FAKES_H_
#define TESTS_CALC_FAKES_H_

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "calc/host/console.h"
#include "calc/host/files.h"
#include "calc/model/fatal.h"

namespace netcalc::testing {

// A stream buffer that appends to a string owned elsewhere.
class AppendBuffer : public std::streambuf {
 public:
  explicit AppendBuffer(std::string& target) : target_(target) {}

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) target_ += static_cast<char>(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    target_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::string& target_;
};

class AppendStream : public std::ostream {
 public:
  explicit AppendStream(std::string& target) : std::ostream(nullptr), buffer_(target) {
    rdbuf(&buffer_);
  }

 private:
  AppendBuffer buffer_;
};

// Files as a map from path to bytes. Paths in `unwritable` cannot be created.
class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, bool> unwritable;

  std::optional<std::string> readFile(const std::string& path) override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  std::unique_ptr<std::ostream> createFile(const std::string& path) override {
    if (unwritable.count(path)) return nullptr;
    std::string& target = files[path];
    target.clear();
    return std::make_unique<AppendStream>(target);
  }
  void removeFile(const std::string& path) override { files.erase(path); }
};

// The swap file in memory. The bytes survive closing, as a file on disk would.
class MemorySwapHost : public SwapFileHost {
 public:
  std::string bytes;
  std::string path = "/tmp/netcalc-test/netcalc.$$$";
  bool failOpen = false;
  int opens = 0;
  bool removed = false;
  // Makes the n-th transfer (counted from 1 over the host's life) move one byte short.
  int shortTransferAt = 0;
  int transfers = 0;

  std::unique_ptr<BlockFile> openSwapFile() override;
  std::string swapPath() const override { return path; }
  void removeSwapFile() override {
    bytes.clear();
    removed = true;
  }
};

class MemoryBlockFile : public BlockFile {
 public:
  explicit MemoryBlockFile(MemorySwapHost& host) : host_(host) {}
  void seek(uint32_t offset) override { position_ = offset; }
  std::size_t read(void* buffer, std::size_t size) override {
    std::size_t available = position_ < host_.bytes.size() ? host_.bytes.size() - position_ : 0;
    std::size_t n = std::min(size, available);
    if (++host_.transfers == host_.shortTransferAt && n > 0) --n;
    std::memcpy(buffer, host_.bytes.data() + position_, n);
    position_ += n;
    return n;
  }
  std::size_t write(const void* buffer, std::size_t size) override {
    std::size_t n = size;
    if (++host_.transfers == host_.shortTransferAt) --n;
    if (host_.bytes.size() < position_ + n) host_.bytes.resize(position_ + n, '\0');
    std::memcpy(host_.bytes.data() + position_, buffer, n);
    position_ += n;
    return n;
  }

 private:
  MemorySwapHost& host_;
  std::size_t position_ = 0;
};

inline std::unique_ptr<BlockFile> MemorySwapHost::openSwapFile() {
  if (failOpen) return nullptr;
  ++opens;
  bytes.clear();
  return std::make_unique<MemoryBlockFile>(*this);
}

// A console that records what is written and answers from a script.
class ScriptedConsole : public Console {
 public:
  std::string output;
  std::deque<std::string> lines;
  std::string keys;  // CP866 bytes, one per key

  void write(std::string_view utf8) override { output.append(utf8); }
  bool readLine(std::string& line) override {
    if (lines.empty()) return false;
    line = lines.front();
    lines.pop_front();
    return true;
  }
  int readKey() override {
    if (keys.empty()) return 27;
    unsigned char key = static_cast<unsigned char>(keys.front());
    keys.erase(0, 1);
    return key;
  }
};

// A printer whose pages land in a string; `available` false makes it fail to open.
class MemoryPrinter : public Printer {
 public:
  std::string received;
  bool available = true;
  std::ostream* open() override {
    if (!available) return nullptr;
    stream_ = std::make_unique<AppendStream>(received);
    return stream_.get();
  }
  std::string name() const override { return "/dev/lp0"; }

 private:
  std::unique_ptr<AppendStream> stream_;
};

// Runs body, which must end the run; checks the status and the exact message.
inline void expectFatal(const std::function<void()>& body, int status, const std::string& message) {
  try {
    body();
    ADD_FAILURE() << "expected the run to end with: " << message;
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status(), status);
    EXPECT_EQ(e.message(), message);
  }
}

}  // namespace netcalc::testing

#endif  // TESTS_CALC_FAKES_H_
