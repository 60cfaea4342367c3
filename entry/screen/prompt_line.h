// The answer line of a prompted question split into its items: numbers and texts separated by
// commas, a text in double quotation marks holding commas of its own.
#ifndef ENTRY_SCREEN_PROMPT_LINE_H_
#define ENTRY_SCREEN_PROMPT_LINE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netin {

enum class ItemKind { kNumber, kText };

struct PromptValue {
  float number = 0;  // a number item
  std::string text;  // a text item, CP866
};

// The values of a typed line (CP866) for the items asked for, or nothing when the line must
// be typed again: a number item that is not a number up to its comma or the end of the line
// (or lies beyond the range of a real), or fewer or more items than asked for. A text item
// loses its leading and trailing blanks; in quotation marks it is taken as it stands between
// them (a line ending inside the quotation closes it), and only blanks may follow the closing
// mark. An empty number item is 0.
std::optional<std::vector<PromptValue>> splitPromptLine(std::string_view line,
                                                        const std::vector<ItemKind>& items);

}  // namespace netin

#endif  // ENTRY_SCREEN_PROMPT_LINE_H_
