// The texts of the entry sequence's first screen and of its messages, UTF-8 here and turned
// into CP866 where they are written. Several mix Latin letters into Russian words (the "p" of
// "хаpактеpистики"); they are kept byte for byte.
#ifndef ENTRY_SCREENS_ENTRY_TEXTS_H_
#define ENTRY_SCREENS_ENTRY_TEXTS_H_

#include <array>

namespace netin::texts {

constexpr char kTitle[] = "БЛОК   ВВОДА   ДАННЫХ ";
constexpr char kFormHeading[] = "Укажите общие хаpактеpистики системы газоснабжения";
constexpr char kFormHint[] = "Используйте ЛАТИНСКИЙ алфавит и педлагаемую АБРЕВИАТУРУ";
constexpr char kFieldLead[] = "Укажите";

// fieldLabel[i] of form field i (entry 0 unused).
constexpr std::array<const char*, 13> kFieldLabels = {
    "",
    " наименование ЗАКАЗЧИКА                    ",
    " Ф.И.О заказчика                           ",
    " код объекта (N договора)                  ",
    " наименование объекта                      ",
    " дату расчета                              ",
    " признак сети N - н/д, V - с/д (в/д)       ",
    " количество участков                       ",
    " миним. давление газа кгс/м^2 ,(кгс/см^2)  ",
    " количество источников питания             ",
    " количество сосредоточенных потребителей  ",
    " количество задаваемых диаметров          ",
    " для сн/д нагpузку по pайону м.куб/ч      ",
};

constexpr char kCheckEntry[] = "ПРОВЕРЬТЕ ПРАВИЛЬНОСТЬ ВВОДА ДАНННЫХ";
constexpr char kAnyErrors[] = "ЕСТЬ ОШИБКИ?-  Y/N  ";

// A count above the capacity of its table, shown on row 25 of the form offered again.
constexpr char kTooManySections[] = "Участков не может быть больше 300 - введите данные заново";
constexpr char kTooManySources[] =
    "Источников питания не может быть больше 10 - введите данные заново";
constexpr char kTooManyConsumers[] =
    "Потребителей не может быть больше 300 - введите данные заново";
constexpr char kTooManyPipeSizes[] = "Диаметров не может быть больше 11 - введите данные заново";

// Where the screens that follow the form are not part of this version.
constexpr char kLaterScreensMissing1[] =
    " Дальнейшие экраны ввода (вариант расчета, газ, источники, трубы,";
constexpr char kLaterScreensMissing2[] =
    " потребители, участки) в этой версии netin еще не готовы.";
constexpr char kLaterScreensMissing3[] = " Данные не сохранены: файл не записан.";
constexpr char kLaterScreensMissing4[] = " Нажмите любую клавишу для выхода.";

}  // namespace netin::texts

#endif  // ENTRY_SCREENS_ENTRY_TEXTS_H_
