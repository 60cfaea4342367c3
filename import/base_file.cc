/*
 * Takes a data file apart in two ways: the seven header lines are cut at line breaks, and
 * everything behind them is read as one stream of numbers, whatever lines they stand on. Ten
 * parameters come first, and four of them tell how many section, supply point, consumer and pipe
 * records follow, in this order. All steps share one reading position, so none can be left out or
 * moved. The first fault ends the reading with a Russian reason, and the records may then be
 * partly filled.
 */
#include "import/base_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "import/messages.h"

namespace netimport {
namespace {

// The numbers after the header, separated by any white space.
class Numbers {
 public:
  explicit Numbers(std::string_view text) : text_(text) {}

  // The next number; nothing at the end or before a word that is not a number.
  std::optional<float> next() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    std::size_t end = pos_;
    while (end < text_.size() && !std::isspace(static_cast<unsigned char>(text_[end]))) ++end;
    if (end == pos_) return std::nullopt;
    const std::string word(text_.substr(pos_, end - pos_));
    pos_ = end;
    char* stop = nullptr;
    const float value = std::strtof(word.c_str(), &stop);
    // The word must be a number to its last character: "12a" stops at "a" and is refused, and so
    // is a value too large for a float, which strtof returns as infinity.
    if (*stop != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
  }

 private:
  // Only a view: the bytes must outlive the reader.
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A count of records: whole, and small enough for any file netcalc reads (--large stops at
// 10^6 sections), so that it converts to an integer safely.
constexpr float kLargestCount = 1e7f;
// 0 passes and means no records; -1, 2.5 and 2e7 do not.
bool wholeCount(float value) {
  return value >= 0 && value <= kLargestCount && value == std::floor(value);
}

}  // namespace

std::optional<std::string> readBaseFile(std::string_view bytes, netin::DataFileRecords& r) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (lines.size() < 7) {
    const std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) return std::string("нет семи строк заголовка");
    std::string line(bytes.substr(pos, end - pos));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    pos = end + 1;
  }
  r.customer = lines[0];
  r.representative = lines[1];
  r.objectCode = lines[2];
  r.objectName = lines[3];
  r.networkKindText = lines[4];
  r.date = lines[6];

  Numbers numbers(bytes.substr(pos));
  float p[10];
  for (float& value : p) {
    const std::optional<float> v = numbers.next();
    if (!v) return std::string("ошибка в параметрах");
    value = *v;
  }
  // The sections of this file are not kept, so their count p[0] only serves the loop below.
  r.sectionCount = 0;
  r.calcVariant = p[1];
  r.gasDensity = p[2];
  r.gasViscosity = p[3];
  r.localLossFactor = p[4];
  r.minPressure = p[5];
  r.sourceCount = p[6];
  r.consumerCount = p[7];
  r.districtCount = p[8];
  r.pipeSizeCount = p[9];
  if (r.calcVariant != 0 && r.calcVariant != 10) {
    return formatText("код расчета %g; нужен 0 или 10 (путевые нагрузки)", r.calcVariant);
  }
  for (float count : {p[0], p[6], p[7], p[9]}) {
    if (!wholeCount(count)) return std::string("ошибка в параметрах");
  }
  // Reads count records of width numbers each, passing them to take.
  const auto records = [&](float count, int width, auto take) -> bool {
    for (long k = 0; k < static_cast<long>(count); ++k) {
      float v[3] = {};
      for (int i = 0; i < width; ++i) {
        const std::optional<float> value = numbers.next();
        if (!value) return false;
        // Numbers from the third on share v[2], so the six of a section record do not run past the
        // array; records of two or three numbers keep them all.
        v[std::min(i, 2)] = *value;
      }
      take(v);
    }
    return true;
  };
  // The callback is empty: this call only moves the position on to the supply points.
  if (!records(p[0], 6, [](const float*) {})) return std::string("ошибка в участках");
  if (!records(p[6], 3, [&](const float* v) { r.sources.push_back({v[0], v[1], v[2]}); })) {
    return std::string("ошибка в источниках питания");
  }
  if (!records(p[7], 2, [&](const float* v) { r.consumers.push_back({v[0], v[1]}); })) {
    return std::string("ошибка в потребителях");
  }
  if (!records(p[9], 2, [&](const float* v) { r.pipes.push_back({v[0], v[1]}); })) {
    return std::string("ошибка в сортаменте труб");
  }
  return std::nullopt;
}

}  // namespace netimport
