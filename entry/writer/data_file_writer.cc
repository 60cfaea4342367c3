/*
 * Runs the dialogue that saves an entry: its bytes are made once, then a loop asks for a name,
 * adds the extension, looks at what already stands at that path and writes. A refused name or a
 * failed write leads back to the prompt, so the loop ends only with a written file. The typed name
 * stays in CP866 for the screen and is turned into UTF-8 for the file store, while messages are
 * put together in UTF-8 and converted last.
 */
#include "entry/writer/data_file_writer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "entry/screen/cp866.h"
#include "entry/writer/data_file.h"

namespace netin {
namespace {

constexpr char kFileNamePrompt[] = "Укажите имя файла для сохранения данных ";
constexpr char kDataWritten[] = "Данные записаны в файл ";
constexpr char kPressEnter[] = "нажмите ENTER";
constexpr char kReplaceQuestion[] = "Файл %s уже существует. Заменить? (Y/N) ";
constexpr char kNotWritten[] = "Файл %s не записан: %s";
constexpr char kNoName[] = "Укажите имя файла";
constexpr char kFolderInTheWay[] = "это имя папки";
constexpr char kDataExtension[] = ".dat";

// A pattern with one "%s" filled in (UTF-8 texts), turned into CP866.
std::string filled(const char* pattern, const std::string& first, const std::string& second = "") {
  std::string text = pattern;
  const std::size_t at = text.find("%s");
  // The pattern must hold a "%s": for npos, replace throws std::out_of_range.
  text.replace(at, 2, first);
  // The search goes on behind the inserted text, so a file name that itself contains "%s" is not
  // taken for the second place.
  if (const std::size_t next = text.find("%s", at + first.size()); next != std::string::npos) {
    text.replace(next, 2, second);
  }
  return toCp866(text);
}

// A message on row 25 with a beep; it goes at the next key.
void complain(Screen& screen, const std::string& cp866) {
  screen.showMessage(cp866);
  screen.beep();
}

enum class NameAnswer { kWrite, kAskAgain };

// The questions about a name before anything is written: a folder in its place is refused,
// an existing file only replaced after Y or y.
NameAnswer checkName(Screen& screen, FileStore& files, const std::string& path) {
  switch (files.kindOf(path)) {
    case PathKind::kMissing:
      return NameAnswer::kWrite;
    case PathKind::kFolder:
      complain(screen, filled(kNotWritten, path, kFolderInTheWay));
      return NameAnswer::kAskAgain;
    case PathKind::kFile: {
      const std::string answer = screen.promptText(filled(kReplaceQuestion, path), false);
      return answer == "Y" || answer == "y" ? NameAnswer::kWrite : NameAnswer::kAskAgain;
    }
  }
  // Reached for a kind that is none of the cases above; asking again writes nothing.
  return NameAnswer::kAskAgain;
}

}  // namespace

std::string dataFileName(std::string_view typedName) {
  const std::size_t length = std::strlen(kDataExtension);
  // The length test keeps the subtraction from wrapping round. "NET.DAT" is returned as typed,
  // "net.da" becomes "net.da.dat".
  if (typedName.size() >= length) {
    std::string tail(typedName.substr(typedName.size() - length));
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (tail == kDataExtension) return std::string(typedName);
  }
  return std::string(typedName) + kDataExtension;
}

void writeDataFile(Screen& screen, const NetworkEntry& entry, FileStore& files) {
  saveDataFile(screen, entry, files, "");
  confirmSaved(screen);
}

std::string saveDataFile(Screen& screen, const NetworkEntry& entry, FileStore& files,
                         std::string_view offeredCp866) {
  const std::string bytes = dataFileBytes(entry);
  std::string name;
  for (;;) {
    const std::string typed =
        screen.promptLine(toCp866(kFileNamePrompt), false, {ItemKind::kText}, offeredCp866)[0].text;
    if (typed.empty()) {
      complain(screen, toCp866(kNoName));
      continue;
    }
    name = dataFileName(typed);
    const std::string path = cp866ToUtf8(name);  // host names are kept as typed
    if (checkName(screen, files, path) == NameAnswer::kAskAgain) continue;
    // An empty string means success; any other text is the reason shown, and the loop then writes
    // the same bytes under the next name.
    const std::string failure = files.writeWhole(path, bytes);
    if (failure.empty()) break;
    complain(screen, filled(kNotWritten, path, failure));
  }
  screen.writeText(toCp866(kDataWritten), Ending::kStay);
  screen.writeText(name, Ending::kLine);
  return name;
}

void confirmSaved(Screen& screen) { screen.promptNumber(toCp866(kPressEnter), false); }

}  // namespace netin
