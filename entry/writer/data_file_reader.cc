#include "entry/writer/data_file_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "entry/screen/cp866.h"
#include "entry/screen/number_text.h"
#include "entry/writer/data_file.h"

namespace netin {
namespace {

constexpr int kHeaderLines = 7;
// netcalc reads each header line as a piece of at most 39 bytes with its line end; a form
// field holds at most kLongestFieldText bytes.
constexpr std::size_t kHeaderPieceBytes = 39;
constexpr char kEndOfText = 0x1A;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The well-formed UTF-8 sequence at text[i] (shortest form, no surrogates) as its character;
// advances i past it. False when there is none.
bool decodeUtf8(std::string_view text, std::size_t& i, char32_t& c) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    c = lead;
    ++i;
    return true;
  }
  const int extra = lead >= 0xC2 && lead <= 0xDF   ? 1
                    : lead >= 0xE0 && lead <= 0xEF ? 2
                    : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                   : 0;
  if (extra == 0 || text.size() - i <= static_cast<std::size_t>(extra)) return false;
  char32_t value = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = byte(i + static_cast<std::size_t>(k));
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return false;
  }
  c = value;
  i += static_cast<std::size_t>(extra) + 1;
  return true;
}

// Valid UTF-8 holding a Cyrillic letter (or a byte-order mark): a file saved by a Linux
// editor. A CP866 text practically never passes, its letters following ASCII bytes where
// UTF-8 wants continuation bytes.
bool looksLikeUtf8(std::string_view raw) {
  if (raw.starts_with(kByteOrderMark)) return true;
  bool cyrillic = false;
  for (std::size_t i = 0; i < raw.size();) {
    char32_t c = 0;
    if (!decodeUtf8(raw, i, c)) return false;
    cyrillic |= c >= 0x0400 && c <= 0x04FF;
  }
  return cyrillic;
}

// A UTF-8 file in CP866, as netcalc reads it: every character its byte, one that CP866
// lacks '?', so that no line changes its number of characters.
std::string utf8AsCp866(std::string_view raw) {
  if (raw.starts_with(kByteOrderMark)) raw.remove_prefix(kByteOrderMark.size());
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    char32_t c = 0;
    if (!decodeUtf8(raw, i, c)) {
      out += raw[i++];  // only after a byte-order mark can the rest be malformed
      continue;
    }
    const int byte = unicodeToCp866(c);
    out += byte >= 0 ? static_cast<char>(byte) : '?';
  }
  return out;
}

// The text as a DOS text stream reads it: CP866, the CR of each CR LF dropped, nothing from
// the first Ctrl+Z on.
std::string dosText(std::string_view raw) {
  const std::string cp866 = looksLikeUtf8(raw) ? utf8AsCp866(raw) : std::string(raw);
  std::string text;
  for (std::size_t i = 0; i < cp866.size() && cp866[i] != kEndOfText; ++i) {
    if (cp866[i] == '\r' && i + 1 < cp866.size() && cp866[i + 1] == '\n') continue;
    text += cp866[i];
  }
  return text;
}

bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The fields of the text as the C stream conversions "%hd" and "%f" take them.
class Fields {
 public:
  explicit Fields(std::string_view text) : text_(text) {}

  // One header piece: up to and including the first line end, at most maxBytes.
  std::string_view piece(std::size_t maxBytes) {
    std::size_t length = 0;
    while (length < maxBytes && at_ + length < text_.size()) {
      if (text_[at_ + length++] == '\n') break;
    }
    const std::string_view piece = text_.substr(at_, length);
    at_ += length;
    return piece;
  }

  // "%hd": an optional sign and digits, within -32768..32767, not followed by a decimal
  // comma and a digit ("4,5").
  bool integer(float& value) {
    skipWhite();
    std::size_t end = at_;
    if (end < text_.size() && (text_[end] == '+' || text_[end] == '-')) ++end;
    const std::size_t digits = end;
    while (end < text_.size() && isDigit(text_[end])) ++end;
    if (end == digits || decimalCommaAt(end)) return false;
    long magnitude = 0;
    for (std::size_t i = digits; i < end && magnitude <= 32768; ++i) {
      magnitude = magnitude * 10 + (text_[i] - '0');
    }
    const long signedValue = text_[at_] == '-' ? -magnitude : magnitude;
    if (signedValue < INT16_MIN || signedValue > INT16_MAX) return false;
    value = static_cast<float>(signedValue);
    at_ = end;
    return true;
  }

  // "%f": an optional sign, digits with an optional point (a digit at least), an optional
  // exponent with digits; the nearest float, within its range.
  bool real(float& value) {
    skipWhite();
    std::size_t end = at_;
    if (end < text_.size() && (text_[end] == '+' || text_[end] == '-')) ++end;
    const std::size_t mantissa = end;
    std::size_t digitCount = 0;
    while (end < text_.size() && isDigit(text_[end])) ++end, ++digitCount;
    if (end < text_.size() && text_[end] == '.') {
      ++end;
      while (end < text_.size() && isDigit(text_[end])) ++end, ++digitCount;
    }
    if (digitCount == 0) return false;
    if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
      std::size_t exponent = end + 1;
      if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-')) {
        ++exponent;
      }
      const std::size_t exponentDigits = exponent;
      while (exponent < text_.size() && isDigit(text_[exponent])) ++exponent;
      if (exponent == exponentDigits) return false;
      end = exponent;
    }
    if (decimalCommaAt(end)) return false;
    // from_chars takes a minus sign but no plus sign.
    const char* first = text_.data() + (text_[at_] == '+' ? mantissa : at_);
    float parsed = 0;
    const auto result = std::from_chars(first, text_.data() + end, parsed);
    if (result.ec == std::errc::result_out_of_range) {
      // Below the smallest float the stream gives 0; beyond the largest it fails.
      if (!tiny(mantissa, end)) return false;
      parsed = 0;
    } else if (result.ec != std::errc() || result.ptr != text_.data() + end) {
      return false;
    }
    value = parsed;
    at_ = end;
    return true;
  }

  // The line of the next field (white space before it skipped), from 1.
  int line() {
    skipWhite();
    return lineAt(at_);
  }
  // Counted on from the last position asked for, which only grows: one pass over the text
  // however much white space stands between the fields.
  int lineAt(std::size_t at) {
    if (at < counted_) counted_ = 0, lines_ = 1;
    for (; counted_ < at && counted_ < text_.size(); ++counted_) lines_ += text_[counted_] == '\n';
    return lines_;
  }

 private:
  void skipWhite() {
    while (at_ < text_.size() && isWhite(text_[at_])) ++at_;
  }
  bool decimalCommaAt(std::size_t end) const {
    return end > 0 && isDigit(text_[end - 1]) && end + 1 < text_.size() && text_[end] == ',' &&
           isDigit(text_[end + 1]);
  }
  // Whether a number out of range lies below the range (a negative exponent outweighs the
  // digits before the point).
  bool tiny(std::size_t mantissa, std::size_t end) const {
    const std::string_view number = text_.substr(mantissa, end - mantissa);
    const std::size_t mark = number.find_first_of("eE");
    return mark != std::string_view::npos && number[mark + 1] == '-';
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t counted_ = 0;  // lines_ counts the line ends before this position
  int lines_ = 1;
};

std::string formatted(const char* pattern, int first, int second = 0) {
  char text[200];
  std::snprintf(text, sizeof text, pattern, first, second);
  return text;
}

bool isFlag(float flag) {
  for (float allowed : {0.f, 1.f, 2.f, 3.f, 4.f, 10.f, 11.f}) {
    if (flag == allowed) return true;
  }
  return false;
}

class FileReading {
 public:
  FileReading(std::string_view text, NetworkEntry& entry, ReadCheck check)
      : fields_(text), entry_(entry), strict_(check == ReadCheck::kAsNetcalc) {}

  ReadFault run() {
    if (!header() || !parameters() || !sections() || !sources() || !consumers() || !districts() ||
        !pipes() || !consumerCountMatches()) {
      return fault_;
    }
    fillForm();
    entry_.keepValues = true;
    return {};
  }

 private:
  bool fail(FaultPlace place, int item, std::string reason) {
    fault_ = {place, line_, item, std::move(reason)};
    return false;
  }
  // An integer field (as netcalc's reader takes it), or a real one in a recovery file, which
  // holds every number as netin writes it.
  bool integer(float& value) {
    line_ = fields_.line();
    return strict_ ? fields_.integer(value) : fields_.real(value);
  }
  bool real(float& value) {
    line_ = fields_.line();
    return fields_.real(value);
  }

  bool header() {
    for (int line = 1; line <= kHeaderLines; ++line) {
      line_ = line;
      std::string_view piece = fields_.piece(kHeaderPieceBytes);
      if (piece.ends_with('\n')) {
        piece.remove_suffix(1);
      } else if (piece.size() == kHeaderPieceBytes) {
        return fail(
            FaultPlace::kParameters, line,
            formatted("в строке заголовка больше %d знаков", static_cast<int>(kLongestFieldText)));
      }
      header_[line] = piece;
    }
    return true;
  }

  bool parameters() {
    float code = 0, districts = 0;
    if (!integer(entry_.sectionCount) || !integer(code) || !real(entry_.gasDensity) ||
        !real(entry_.gasViscosity) || !real(entry_.localLossFactor) || !real(entry_.minPressure) ||
        !integer(entry_.sourceCount) || !integer(entry_.consumerCount) || !integer(districts) ||
        !integer(entry_.pipeSizeCount)) {
      return fail(FaultPlace::kParameters, 0, "ошибка в записи параметров");
    }
    entry_.calcVariant = code;
    entry_.districtCount = 1;
    if (strict_ && (code < 0 || (code > 3 && code != 10 && code != 11 && code != 12))) {
      return fail(
          FaultPlace::kVariant, 0,
          formatted("неверный вариант расчета %d (нужен 0, 1, 2 или 3)", static_cast<int>(code)));
    }
    if (code >= 10) {
      return fail(FaultPlace::kVariant, 0,
                  formatted("код расчета %d (сеть с/д с нагрузками варианта %d): netin вводит "
                            "только варианты 0, 1, 2 и 3",
                            static_cast<int>(code), static_cast<int>(code) - 10));
    }
    struct Capacity {
      float count;
      int capacity;
      const char* message;
    };
    const Capacity capacities[] = {
        {entry_.sectionCount, kSectionCapacity, "участков %d, а netin вводит не больше %d"},
        {entry_.sourceCount, kSourceCapacity, "источников %d, а netin вводит не больше %d"},
        {entry_.consumerCount, kConsumerCapacity, "потребителей %d, а netin вводит не больше %d"},
        {entry_.pipeSizeCount, kPipeSizeCapacity, "диаметров %d, а netin вводит не больше %d"},
    };
    for (const Capacity& limit : capacities) {
      if (limit.count > static_cast<float>(limit.capacity)) {
        return fail(FaultPlace::kParameters, 0,
                    formatted(limit.message, static_cast<int>(limit.count), limit.capacity));
      }
    }
    if (hasDistricts()) {
      if (strict_ && districts < 1) {
        return fail(FaultPlace::kParameters, 0, "нужны районы и нагрузки (вариант 1 или 2)");
      }
      if (districts > 1) {
        return fail(FaultPlace::kParameters, 0,
                    formatted("районов %d, а netin вводит один", static_cast<int>(districts)));
      }
    }
    if (strict_ && entry_.sectionCount < 1) {
      return fail(FaultPlace::kSectionCount, 0, "в сети нет ни одного участка");
    }
    return true;
  }

  bool hasDistricts() const { return entry_.calcVariant == 1 || entry_.calcVariant == 2; }

  bool sections() {
    const int count = passCount(entry_.sectionCount, kSectionCapacity);
    std::set<std::pair<float, float>> joined;
    for (int s = 1; s <= count; ++s) {
      float& start = entry_.sectionStart[s];
      float& end = entry_.sectionEnd[s];
      float& pipe = entry_.givenPipe[s];
      float& flag = entry_.diameterFlag[s];
      const int first = fields_.line();
      const bool read = integer(start) && integer(end) && real(entry_.loadValue[s]) &&
                        integer(entry_.sectionLength[s]) && integer(pipe) && integer(flag);
      const std::string bad = formatted("ошибка в записи участка %d", s);
      if (!read) return fail(FaultPlace::kSection, s, bad);
      if (!strict_) continue;
      line_ = first;
      if (start <= 0 || end <= 0 || start == end || entry_.loadValue[s] < 0 ||
          entry_.sectionLength[s] < 1 || pipe < 0 || pipe > entry_.pipeSizeCount || !isFlag(flag) ||
          (pipe == 0 && flag != 0 && flag != 10)) {
        return fail(FaultPlace::kSection, s, bad);
      }
      if (!joined.insert({std::min(start, end), std::max(start, end)}).second) {
        for (int earlier = 1; earlier < s; ++earlier) {
          if ((entry_.sectionStart[earlier] == start && entry_.sectionEnd[earlier] == end) ||
              (entry_.sectionStart[earlier] == end && entry_.sectionEnd[earlier] == start)) {
            return fail(FaultPlace::kSection, s,
                        formatted("участок %d повторяет участок %d", s, earlier));
          }
        }
      }
    }
    return true;
  }

  bool sources() {
    const int count = passCount(entry_.sourceCount, kSourceCapacity);
    for (int i = 1; i <= count; ++i) {
      const int first = fields_.line();
      const bool read = integer(entry_.sourceNode[i]) && real(entry_.sourcePressure[i]) &&
                        real(entry_.sourceFlowLimit[i]);
      const std::string bad = formatted("ошибка в записи источника %d", i);
      if (!read) return fail(FaultPlace::kSource, i, bad);
      line_ = first;
      if (strict_ && (entry_.sourceNode[i] < 1 || entry_.sourcePressure[i] < entry_.minPressure ||
                      entry_.sourceFlowLimit[i] < 0)) {
        return fail(FaultPlace::kSource, i, bad);
      }
    }
    return true;
  }

  // The consumer records stand where netin's writer puts them: not for variant 3.
  bool consumers() {
    if (entry_.calcVariant == 3 || entry_.consumerCount == 0) return true;
    const int count = passCount(entry_.consumerCount, kConsumerCapacity);
    for (int i = 1; i <= count; ++i) {
      const int first = fields_.line();
      const bool read = integer(entry_.consumerNode[i]) && real(entry_.consumerFlow[i]);
      const std::string bad = formatted("ошибка в записи потребителя %d", i);
      if (!read) return fail(FaultPlace::kConsumer, i, bad);
      line_ = first;
      if (strict_ && (entry_.consumerNode[i] < 1 || entry_.consumerFlow[i] < 1)) {
        return fail(FaultPlace::kConsumer, i, bad);
      }
    }
    return true;
  }

  bool districts() {
    if (!hasDistricts()) return true;
    if (!real(entry_.districtLoad) || (strict_ && entry_.districtLoad < 1)) {
      return fail(FaultPlace::kDistrict, 1, "неверная нагрузка на район 1");
    }
    return true;
  }

  bool pipes() {
    const int count = passCount(entry_.pipeSizeCount, kPipeSizeCapacity);
    for (int i = 1; i <= count; ++i) {
      const int first = fields_.line();
      const bool read = real(entry_.pipeOuterDiameter[i]) && real(entry_.pipeWall[i]);
      const std::string bad = formatted("ошибка в размере трубы %d", i);
      if (!read) return fail(FaultPlace::kPipe, i, bad);
      line_ = first;
      if (strict_ && (entry_.pipeOuterDiameter[i] < 10 || entry_.pipeWall[i] < 1 ||
                      (i >= 2 && entry_.minPressure != 0 &&
                       entry_.pipeOuterDiameter[i] < entry_.pipeOuterDiameter[i - 1]))) {
        return fail(FaultPlace::kPipe, i, bad);
      }
    }
    return true;
  }

  // Variant 3: the consumers are the sections' positive load values.
  bool consumerCountMatches() {
    if (!strict_ || entry_.calcVariant != 3) return true;
    int found = 0;
    const int count = passCount(entry_.sectionCount, kSectionCapacity);
    for (int s = 1; s <= count; ++s) found += entry_.loadValue[s] > 0;
    if (static_cast<float>(found) == entry_.consumerCount) return true;
    line_ = kHeaderLines + 1;  // the parameter record's count
    return fail(FaultPlace::kConsumerCount, 0,
                formatted("у участков %d сосредоточенных потребителей, а указано %d", found,
                          static_cast<int>(entry_.consumerCount)));
  }

  void fillForm() {
    auto& form = entry_.formText;
    form[kCustomerField] = header_[1];
    form[kRepresentativeField] = header_[2];
    form[kObjectCodeField] = header_[3];
    form[kObjectNameField] = header_[4];
    form[kDateField] = header_[7];
    entry_.networkKindText = header_[5];
    form[kNetworkKindField] = header_[5] == toCp866("н/д") ? " N" : " V";
    entry_.openedKindField = form[kNetworkKindField];
    entry_.districtLineText = header_[6];
    form[kSectionCountField] = " " + shownNumber(entry_.sectionCount);
    form[kMinPressureField] = " " + shownNumber(entry_.minPressure);
    form[kSourceCountField] = " " + shownNumber(entry_.sourceCount);
    form[kConsumerCountField] = " " + shownNumber(entry_.consumerCount);
    form[kPipeSizeCountField] = " " + shownNumber(entry_.pipeSizeCount);
    form[kDistrictLoadField] = " " + shownNumber(entry_.districtLoad);
    const int count = passCount(entry_.sectionCount, kSectionCapacity);
    for (int s = 1; s <= count; ++s) {
      const float values[kGridColumns + 1] = {0,
                                              0,
                                              entry_.sectionStart[s],
                                              entry_.sectionEnd[s],
                                              entry_.sectionLength[s],
                                              entry_.loadValue[s],
                                              entry_.diameterFlag[s],
                                              entry_.givenPipe[s]};
      bool typed = false;
      for (int column = 2; column <= kGridColumns; ++column) typed |= values[column] != 0;
      // A section never typed (a recovery file) stays empty in the grid.
      for (int column = 2; column <= kGridColumns; ++column) {
        entry_.sectionText[s][column] = typed ? shownNumber(values[column]) : "";
      }
    }
  }

  Fields fields_;
  NetworkEntry& entry_;
  bool strict_;
  int line_ = 1;
  ReadFault fault_;
  std::string header_[kHeaderLines + 1];
};

}  // namespace

ReadFault readDataFile(std::string_view raw, NetworkEntry& entry, ReadCheck check) {
  const std::string text = dosText(raw);
  return FileReading(text, entry, check).run();
}

ReadFault checkBeforeSaving(const NetworkEntry& entry) {
  // Values that the file's integer fields cannot carry as typed.
  if (entry.calcVariant != 0 && entry.calcVariant != 1 && entry.calcVariant != 2 &&
      entry.calcVariant != 3) {
    return {FaultPlace::kVariant, 8, 0, "вариант расчета должен быть 0, 1, 2 или 3"};
  }
  auto read = std::make_unique<NetworkEntry>();
  ReadFault fault = readDataFile(dataFileBytes(entry), *read, ReadCheck::kAsNetcalc);
  if (fault.failed()) return fault;
  std::set<float> nodes;
  const int sections = passCount(entry.sectionCount, kSectionCapacity);
  for (int s = 1; s <= sections; ++s) {
    nodes.insert(entry.sectionStart[s]);
    nodes.insert(entry.sectionEnd[s]);
  }
  const int sources = passCount(entry.sourceCount, kSourceCapacity);
  for (int i = 1; i <= sources; ++i) {
    if (nodes.count(entry.sourceNode[i]) == 0) {
      return {FaultPlace::kSource, 8 + sections + i, i,
              formatted("узел %d источника %d не соединен ни с одним участком",
                        static_cast<int>(entry.sourceNode[i]), i)};
    }
  }
  if (entry.calcVariant != 3) {
    const int consumers = passCount(entry.consumerCount, kConsumerCapacity);
    for (int i = 1; i <= consumers; ++i) {
      if (nodes.count(entry.consumerNode[i]) == 0) {
        return {FaultPlace::kConsumer, 8 + sections + sources + i, i,
                formatted("узел %d потребителя %d не соединен ни с одним участком",
                          static_cast<int>(entry.consumerNode[i]), i)};
      }
    }
  }
  return {};
}

}  // namespace netin
