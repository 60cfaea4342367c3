// Reads the fields of a network data file the way the C stream functions of the reader see
// them: header pieces as fgets into a 40-byte buffer delivers them, and numbers as the
// scanf conversions "%hd"/"%d" and "%f" take them from a text stream, white space skipped
// before each. The scanner never looks past the field it converts, so a record may run over
// several lines and several records may share one.
#ifndef CALC_INPUT_FIELD_SCANNER_H_
#define CALC_INPUT_FIELD_SCANNER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace netcalc {

class FieldScanner {
 public:
  // text: the file as a DOS text stream delivers it (see decodeDosText). It must outlive
  // the scanner.
  explicit FieldScanner(std::string_view text, std::size_t start = 0)
      : text_(text), position_(start) {}

  // One piece as fgets(buffer, maxBytes + 1, file) reads it: the bytes up to and including
  // the first line end, but at most maxBytes of them. Nothing at the end of the text.
  std::optional<std::string_view> readPiece(std::size_t maxBytes);

  // "%hd" (and "%d" of a 16-bit int): white space, an optional sign and at least one
  // decimal digit, ending at the first byte that is not a digit ("120.5" gives 120 and
  // leaves ".5"). A number outside -32768..32767 is not converted (never wrapped).
  // Returns false when no field is converted; the record is then abandoned and the
  // position is of no further use. A number followed by a decimal comma and a digit
  // ("4,5") is not converted either: it is no number of the format, and taking its integer
  // part would silently read another value.
  bool scanInteger(int16_t& value);
  // The same for a 32-bit integer ("%ld" of a 32-bit long): networks beyond the model's
  // capacities (netcalc --large).
  bool scanInteger32(int32_t& value);

  // "%f": white space, an optional sign, digits with an optional decimal point (at least
  // one digit in all) and an optional exponent: e or E, an optional sign and at least one
  // digit. The value is the nearest float. Not converted: no digits (also "nan", "inf"),
  // a hexadecimal form ("0x..."), an exponent mark without digits ("1e", "1.5e+": the C
  // stream takes them in and fails), and a value beyond the range of float. A value too
  // small for float becomes the nearest float, which may be 0.
  // Returns false when no field is converted, as scanInteger (also for a decimal comma).
  bool scanReal(float& value);

  // Bytes not yet taken.
  std::size_t position() const { return position_; }

  // Where the fields of a record begin, for messages that point at one: startRecord()
  // forgets the fields scanned so far; every scan after it, converted or not, notes where
  // its field begins (after the white space), up to kNotedFields of them.
  static constexpr int kNotedFields = 10;
  void startRecord() { notedFields_ = 0; }
  int notedFields() const { return notedFields_; }
  // REQUIRES: 0 <= k < notedFields().
  std::size_t fieldStart(int k) const { return fieldStarts_[static_cast<std::size_t>(k)]; }

 private:
  bool scanBounded(long long low, long long high, long long& value);
  void skipWhiteSpace();
  bool isDigitAt(std::size_t at) const;
  std::size_t skipDigits(std::size_t at) const;
  void noteField();
  bool decimalCommaAt(std::size_t at) const;

  std::string_view text_;
  std::size_t position_ = 0;
  std::array<std::size_t, kNotedFields> fieldStarts_{};
  int notedFields_ = 0;
};

}  // namespace netcalc

#endif  // CALC_INPUT_FIELD_SCANNER_H_
