#include "entry/screen/prompt_line.h"

#include <algorithm>

#include "entry/screen/number_text.h"

namespace netin {
namespace {

std::size_t skipSpaces(std::string_view line, std::size_t at) {
  while (at < line.size() && line[at] == ' ') ++at;
  return at;
}

// Reads a text item from line[at...]; returns the position of its comma or of the line end,
// or npos when something other than blanks follows a closing quotation mark.
std::size_t readText(std::string_view line, std::size_t at, std::string& text) {
  at = skipSpaces(line, at);
  if (at < line.size() && line[at] == '"') {
    const std::size_t close = line.find('"', at + 1);
    if (close == std::string_view::npos) {
      text = line.substr(at + 1);
      return line.size();
    }
    text = line.substr(at + 1, close - at - 1);
    at = skipSpaces(line, close + 1);
    if (at < line.size() && line[at] != ',') return std::string_view::npos;
    return at;
  }
  const std::size_t comma = std::min(line.find(',', at), line.size());
  std::string_view item = line.substr(at, comma - at);
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  text = item;
  return comma;
}

// Reads a number item from line[at...]; returns the position of its comma or of the line
// end, or npos when the item is not a number.
std::size_t readNumber(std::string_view line, std::size_t at, float& value) {
  const NumberScan scan = scanNumber(line, at);
  if (scan.overflow) return std::string_view::npos;
  value = scan.value;
  std::size_t end = scan.found ? scan.end : at;
  // An empty item (only blanks) is 0.
  while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) ++end;
  if (end < line.size() && line[end] != ',') return std::string_view::npos;
  return end;
}

}  // namespace

std::optional<std::vector<PromptValue>> splitPromptLine(std::string_view line,
                                                        const std::vector<ItemKind>& items) {
  std::vector<PromptValue> values(items.size());
  std::size_t at = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0) {
      if (at >= line.size()) return std::nullopt;  // fewer items than asked for
      ++at;                                        // the comma
    }
    at = items[k] == ItemKind::kText ? readText(line, at, values[k].text)
                                     : readNumber(line, at, values[k].number);
    if (at == std::string_view::npos) return std::nullopt;
  }
  if (at < line.size()) return std::nullopt;  // more items than asked for
  return values;
}

}  // namespace netin
