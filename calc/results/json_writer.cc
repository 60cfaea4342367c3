#include "calc/results/json_writer.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace netcalc {
namespace {

// nlohmann::json's own shortest round-trip form (Grisu2, "300.0" for a whole number, an
// exponent beyond the type's digits10), which its serializer writes for a finite number of
// its number type. std::to_chars gives other bytes ("300"), so the streamed documents use
// this one to stay what the documents built whole were.
template <typename Real>
void writeReal(TextOut& out, Real value) {
  if (!std::isfinite(value)) return out.append("null");
  constexpr std::size_t kRoom = 64;  // what nlohmann::json's serializer gives it
  char* at = out.reserve(kRoom);
  out.commit(nlohmann::detail::to_chars(at, at + kRoom, value));
}

// Whether nlohmann::json writes text between its quotes as it is: printable ASCII other
// than the quote and the backslash.
bool plain(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace

void JsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (members_.empty()) return;
  const bool later = members_.back()++ > 0;
  if (indent_ < 0) {
    if (later) out_.append(',');
  } else {
    newLine(members_.size(), later);
  }
}

void JsonWriter::newLine(std::size_t depth, bool comma) {
  // ",\n" and the first spaces in one piece, the rest of a deep indentation after it.
  constexpr std::string_view kBreak = ",\n                                                ";
  std::size_t spaces = depth * static_cast<std::size_t>(indent_);
  const std::size_t first = std::min(spaces, kBreak.size() - 2);
  out_.append(kBreak.substr(comma ? 0 : 1, first + (comma ? 2 : 1)));
  for (spaces -= first; spaces > 0;) {
    const std::size_t n = std::min(spaces, kBreak.size() - 2);
    out_.append(kBreak.substr(2, n));
    spaces -= n;
  }
}

JsonWriter& JsonWriter::open(char bracket) {
  separate();
  out_.append(bracket);
  members_.push_back(0);
  return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
  const bool empty = members_.back() == 0;
  members_.pop_back();
  if (!empty && indent_ >= 0) newLine(members_.size(), false);
  out_.append(bracket);
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  // The common key of the indented form in one piece: ",\n", the indentation, "\"name\": ".
  const std::size_t spaces = members_.size() * static_cast<std::size_t>(indent_);
  if (indent_ >= 0 && !afterKey_ && !members_.empty() && spaces + name.size() <= 200 &&
      plain(name)) {
    char* at = out_.reserve(spaces + name.size() + 6);
    if (members_.back()++ > 0) *at++ = ',';
    *at++ = '\n';
    at = std::fill_n(at, spaces, ' ');
    *at++ = '"';
    at = std::copy(name.begin(), name.end(), at);
    at = std::copy_n("\": ", 3, at);
    out_.commit(at);
    afterKey_ = true;
    return *this;
  }
  separate();
  if (plain(name)) {
    out_.append('"');
    out_.append(name);
    out_.append(indent_ >= 0 ? "\": " : "\":");
  } else {
    quoted(name);
    out_.append(indent_ >= 0 ? ": " : ":");
  }
  afterKey_ = true;
  return *this;
}

void JsonWriter::quoted(std::string_view text) {
  if (plain(text)) {
    out_.append('"');
    out_.append(text);
    out_.append('"');
    return;
  }
  out_.append(nlohmann::json(std::string(text))
                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

JsonWriter& JsonWriter::value(float number) {
  separate();
  writeReal(out_, number);
  return *this;
}

JsonWriter& JsonWriter::value(double number) {
  separate();
  writeReal(out_, number);
  return *this;
}

JsonWriter& JsonWriter::value(bool truth) {
  separate();
  out_.append(truth ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  separate();
  quoted(text);
  return *this;
}

}  // namespace netcalc
