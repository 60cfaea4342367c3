// JSON text written as it goes, for result files too large to build whole in memory: the
// same bytes that nlohmann::json's dump gives for the document built whole, in its indented
// form (dump(2)) or on one line (dump(-1)), with strings that are not valid UTF-8 written as
// its error_handler_t::replace writes them. The text goes to the stream in blocks.
#ifndef CALC_RESULTS_JSON_WRITER_H_
#define CALC_RESULTS_JSON_WRITER_H_

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "calc/results/text_out.h"

namespace netcalc {

class JsonWriter {
 public:
  // indent: spaces a level (dump(indent)), or -1 for one line without spaces (dump(-1)).
  JsonWriter(TextOut& out, int indent) : out_(out), indent_(indent) {}

  // A container opened as a value (at the top, in an array, or after key), closed by the
  // matching end.
  JsonWriter& beginObject() { return open('{'); }
  JsonWriter& endObject() { return close('}'); }
  JsonWriter& beginArray() { return open('['); }
  JsonWriter& endArray() { return close(']'); }
  // REQUIRES: inside an object; one value or container follows.
  JsonWriter& key(std::string_view name);

  // Integers as written; a float or a double in the shortest form that nlohmann::json gives
  // its own number type (300.0, 0.1, 1e-06), infinity and NaN as null.
  template <std::integral T>
  requires(!std::same_as<T, bool>) JsonWriter& value(T number) {
    separate();
    out_.integer(number);
    return *this;
  }
  JsonWriter& value(float number);
  JsonWriter& value(double number);
  JsonWriter& value(bool truth);
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }

  // key(name) and value(v).
  template <typename T>
  JsonWriter& member(std::string_view name, const T& v) {
    key(name);
    return value(v);
  }

 private:
  JsonWriter& open(char bracket);
  JsonWriter& close(char bracket);
  // What goes before a value or key: the separator and line break after an earlier member.
  void separate();
  // A line break (after a comma) and the indentation of depth.
  void newLine(std::size_t depth, bool comma);
  void quoted(std::string_view text);

  TextOut& out_;
  int indent_;
  std::vector<std::size_t> members_;  // members so far of each open container
  bool afterKey_ = false;
};

}  // namespace netcalc

#endif  // CALC_RESULTS_JSON_WRITER_H_
