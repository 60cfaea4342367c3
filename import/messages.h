// netimport's messages (UTF-8, in Russian as netcalc's are), kept apart from the logic. Each
// that concerns features names their IDs in the layer as OGR gives them.
#ifndef IMPORT_MESSAGES_H_
#define IMPORT_MESSAGES_H_

#include <string>

namespace netimport {
namespace msg {

// Layers and fields.
inline constexpr char kCannotOpen[] = "Не могу открыть '%s' как векторные данные: %s";
inline constexpr char kNoLayer[] = "В '%s' нет слоя '%s'";
// The second argument is the list of layer names joined by commas, so the user can copy one into
// --layer.
inline constexpr char kSeveralLayers[] = "В '%s' несколько слоев (%s): укажите слой --layer";
inline constexpr char kNoField[] = "В слое '%s' нет поля '%s'";
// %lld needs a long long, so callers convert the 64-bit feature IDs before passing them.
inline constexpr char kMissingValue[] = "Объект %lld: нет значения поля '%s'";
inline constexpr char kNotANumber[] = "Объект %lld: значение поля '%s' не число: '%s'";
inline constexpr char kNotAFlag[] = "Объект %lld: значение поля '%s' не да/нет: '%s'";
inline constexpr char kGeographic[] =
    "Слой '%s' в географической системе координат (градусы): укажите проектную систему "
    "--to-crs EPSG:N";
inline constexpr char kNoCrsToTransform[] =
    "У слоя '%s' нет системы координат: пересчитать в --to-crs нельзя";
// Given both for a text OGR does not understand and for a system that is not projected.
inline constexpr char kBadCrs[] = "Система координат '%s' не проектная или неизвестна";
inline constexpr char kCannotTransform[] = "Не могу пересчитать координаты слоя '%s' в %s";
inline constexpr char kNotPoint[] = "Слой '%s', объект %lld: не точка";

// The pipes.
inline constexpr char kPartsApart[] = "Объект %lld: части линии не соединены концами";
// Covers a length field of zero or less as well as a line or piece with no drawn length.
inline constexpr char kZeroLength[] = "Объект %lld: трубопровод нулевой длины";
// Also the message for a closed ring, whose first and last points become one node.
inline constexpr char kOneNode[] = "Объект %lld: оба конца трубопровода в одном узле";
// The feature met first comes first. Both IDs can be the same when pieces of one split pipe join
// the same two nodes.
inline constexpr char kSamePair[] = "Объекты %lld и %lld: два трубопровода между одними узлами";
// The first ID is the pipe passing through; the second is the feature whose end made the node.
inline constexpr char kJunction[] =
    "Объект %lld проходит через конец объекта %lld без разрыва (разделить: "
    "--split-at-junctions)";
// Names one feature for each part of the network that is cut off, not every section in it.
inline constexpr char kUnsupplied[] = "Часть сети не связана с источником питания: объект %lld";
inline constexpr char kNoDiameter[] = "Объект %lld: диаметра %g мм нет в сортаменте труб";
inline constexpr char kNoSources[] = "Нет ни одного источника питания (--sources или --like)";

// Points.
inline constexpr char kSourceOff[] = "Источник питания %lld: нет узла сети ближе %g м";
// The distance is the snap tolerance converted from map units back to metres.
inline constexpr char kConsumerOff[] = "Потребитель %lld: нет узла сети ближе %g м";
inline constexpr char kNodePointOff[] = "Номер узла %lld: нет узла сети ближе %g м";
// A node has no ID of its own, so the feature whose end made it stands for it. Then come the
// number already held and the one refused.
inline constexpr char kNodeNumberTwice[] = "Узлу у объекта %lld даны два номера: %lld и %lld";
// The number is printed with %g because it may be a fraction, such as 12.5.
inline constexpr char kNodeNumberBad[] = "Номер узла %lld: номер %g не целое от 1 до 9999999";
// The argument is the disputed node number, not a feature ID.
inline constexpr char kNodeNumberRepeated[] = "Номер узла %lld дан двум узлам";
// Names the pipe whose end made the node, since no point is there to name.
inline constexpr char kNodeUnnumbered[] = "Узел у конца объекта %lld без номера в слое узлов";
inline constexpr char kLikeNodeMissing[] = "%s '%s': узла %lld нет в слое";

// The base file and the command line.
inline constexpr char kCannotReadLike[] = "Не могу прочитать файл '%s': %s";
inline constexpr char kBadLike[] = "Файл '%s' не читается как файл с данными: %s";
inline constexpr char kLikeVariant[] =
    "Файл '%s': код расчета %g; нужен 0 или 10 (путевые нагрузки)";
inline constexpr char kLikeNeedsNodeIds[] =
    "С --like номера узлов должны быть номерами слоя: укажите --nodes и --node-id";
inline constexpr char kLongText[] = "Текст '%s' длиннее 37 знаков строки заголовка";
inline constexpr char kCheckNeedsDiameter[] =
    "Проверка (минимальное давление 0) без диаметров труб: укажите --diameter";
inline constexpr char kNoPipes[] = "Нет сортамента труб: --pipes или --like";
inline constexpr char kBadOption[] = "Неверный параметр: %s";
inline constexpr char kUsage[] =
    "Вызов: netimport [параметры] ИСТОЧНИК -o ИМЯ.dat (справка: netimport --help)";

// Output.
inline constexpr char kCannotWrite[] = "Не могу записать файл '%s': %s";
inline constexpr char kNotWritten[] = "Файл с данными не записан";
// %zu takes a std::size_t count.
inline constexpr char kMoreFaults[] = "... и еще ошибок: %zu";
inline constexpr char kNeedsLarge[] =
    "Сеть больше 1798 участков или с номерами узлов больше 32767: netcalc --large";
inline constexpr char kWritten[] = "Данные записаны в файл %s, положение узлов - в %s";

}  // namespace msg

// printf-style formatting of one message.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace netimport

#endif  // IMPORT_MESSAGES_H_
