// Text for a result file gathered into blocks on its way to the output stream: the writers
// append small pieces, and the host's file streams hand every write to the system as it
// comes.
#ifndef CALC_RESULTS_TEXT_OUT_H_
#define CALC_RESULTS_TEXT_OUT_H_

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>

namespace netcalc {

class TextOut {
 public:
  explicit TextOut(std::ostream& out) : out_(out), buffer_(new char[kBlock]) {}
  // Writes what is still gathered.
  ~TextOut() { flush(); }
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  void append(std::string_view text) {
    if (text.size() > kBlock - used_) {
      flush();
      if (text.size() > kBlock) {
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void append(char c) {
    if (used_ == kBlock) flush();
    buffer_[used_++] = c;
  }
  // Room for up to n bytes (REQUIRES: n <= kBlock) written in place, up to the end given
  // to commit.
  char* reserve(std::size_t n) {
    if (n > kBlock - used_) flush();
    return buffer_.get() + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
  // An integer in decimal, as nlohmann::json and std::to_chars both write it.
  template <std::integral T>
  void integer(T value) {
    char* at = reserve(24);
    commit(std::to_chars(at, at + 24, value).ptr);
  }
  // What is gathered, written to the stream (whose state then tells whether it was).
  void flush();

  static constexpr std::size_t kBlock = 1 << 16;

 private:
  std::ostream& out_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace netcalc

#endif  // CALC_RESULTS_TEXT_OUT_H_
