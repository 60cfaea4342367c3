// The last screen of netin: the name of the data file, its writing and the final message.
#ifndef ENTRY_WRITER_DATA_FILE_WRITER_H_
#define ENTRY_WRITER_DATA_FILE_WRITER_H_

#include <string>
#include <string_view>

#include "entry/screen/file_store.h"
#include "entry/screen/screen.h"
#include "entry/screens/network_entry.h"

namespace netin {

// The file name for a typed name (CP866): the name followed by ".dat", unless it already ends
// in ".dat" in any letter case, which is then used as it is.
std::string dataFileName(std::string_view typedName);

// Asks "Укажите имя файла для сохранения данных " for the name and writes the entry's data
// file there. The whole entry survives every failure: an empty name, a name that is a
// folder, or a file that cannot be written (the system's reason) is reported on row 25 with
// a beep, and the name is asked for again; an existing file is replaced only after the
// answer Y or y to "Файл %s уже существует. Заменить? (Y/N)", any other answer asks for
// another name. After writing: "Данные записаны в файл " and the name, then "нажмите ENTER"
// for one number, which is not used.
// REQUIRES: the screen cleared, normal colours.
void writeDataFile(Screen& screen, const NetworkEntry& entry, FileStore& files);

// The same in two steps. saveDataFile asks for the name, the offered one (CP866, when not
// empty) standing ready to be kept with Enter, writes the file and shows "Данные записаны в
// файл " with the name; it returns the name written (CP866). confirmSaved asks "нажмите
// ENTER".
std::string saveDataFile(Screen& screen, const NetworkEntry& entry, FileStore& files,
                         std::string_view offeredCp866);
void confirmSaved(Screen& screen);

}  // namespace netin

#endif  // ENTRY_WRITER_DATA_FILE_WRITER_H_
