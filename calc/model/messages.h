// Every text that netcalc writes to the console or to the standard error stream, in one
// place. They are the system's own texts, character for character (some Russian words hold
// Latin letters); printf patterns stand as the program formats them.
#ifndef CALC_MODEL_MESSAGES_H_
#define CALC_MODEL_MESSAGES_H_

namespace netcalc::msg {

// Console: banner, prompts and progress lines.
inline constexpr char kBanner[] = "Проектирование и расчет газопроводов, версия 1.3 - Зелар ";
inline constexpr char kAskDataFile[] = "\n\rИмя файла с данными ? ";
inline constexpr char kAskOutput[] =
    "Печать результатов:\n\rEnter - на принтер, иначе введите имя файла: ";
inline constexpr char kReading[] = "Ввод данных %s ...\n\r";
inline constexpr char kAnalysing[] = "Анализ графа сети ...\n\r";
inline constexpr char kInitialSizing[] = "Начальный подбор диаметров ...\n\r";
inline constexpr char kBalancing[] = "Увязка потоков ...\n\r";
inline constexpr char kRefinementPass[] = "\rУточнение диаметров %d ...";
inline constexpr char kRefinementDone[] = "\n\r";
inline constexpr char kWritingTo[] = "Вывод в файл %s\n\r";
inline constexpr char kPagePrompt[] = "Enter - печать, N - пропуск, B - возврат, ESC - отказ\n\r";
inline constexpr char kPageNumber[] = "\rстр. %2d ... ";
// Progress of an iteration that runs long, rewritten in place about once a second: the
// sweep count and the largest correction of the last sweep.
inline constexpr char kInitialFlowsProgress[] =
    "Начальный подбор диаметров: итерация %ld, поправка %.3g";
inline constexpr char kBalancingProgress[] = "Увязка потоков: итерация %ld, поправка %.3g";
// After the progress line once the iteration has run for 10 s: the loop balancing, which
// --precise replaces, and the initial flows, which every method runs.
inline constexpr char kSlowSettlingHint[] =
    " - сеть увязывается медленно: --precise считает без увязки, Ctrl+C прерывает";
inline constexpr char kSlowStartHint[] = " - долго: Ctrl+C прерывает расчет";

// Progress of the schematic's layout of a large network (the node count), wiped when done.
inline constexpr char kLayoutProgress[] = "Схема сети: размещение %ld узлов ...";

// Console: the studies after the calculation (--outages, --reserve). Progress: tasks done,
// their count and the seconds left.
inline constexpr char kOutagesProgress[] = "Аварийные режимы: %ld из %ld, осталось %ld с";
inline constexpr char kReserveProgress[] = "Резерв узлов: %ld из %ld, осталось %ld с";
// The set, the regimes, those that cut nodes off, those with a node below the target, those
// that did not settle.
inline constexpr char kOutagesSummary[] =
    "Аварийные режимы (%s): %d, с отключением узлов %d, ниже цели %d, не сходятся %d\n\r";
inline constexpr char kOutagesWorstHeading[] = "Худшие аварийные режимы:\n\r";
inline constexpr char kOutageRow[] =
    "  участок %d: наименьшее %.2f в точке %d, отключено узлов %d (%.2f м3/ч), ниже цели %d, "
    "недобор %.2f\n\r";
inline constexpr char kOutageRowSquared[] =
    "  участок %d: наименьшее %.4f в точке %d, отключено узлов %d (%.2f м3/ч), ниже цели %d, "
    "недобор %.4f\n\r";
inline constexpr char kOutageUnsettled[] = "  участок %d: точный расчет потоков не сходится\n\r";
inline constexpr char kReserveHeading[] = "Наименьший резерв нагрузки, м3/ч:\n\r";
inline constexpr char kReserveRow[] = "  точка %d: %.1f\n\r";
// --reliable: the enlargements, and the new metal over the plain --precise design (t, %);
// or the outages that still fail, by section.
inline constexpr char kReliableHolds[] =
    "Надежный проект (%s): увеличено диаметров %d, металла больше на %.3f т (%.1f %%)\n\r";
inline constexpr char kReliableFails[] =
    "ВНИМАНИЕ: аварийные режимы не выдерживаются, увеличение диаметров не помогает:";
inline constexpr char kReliableFailingSection[] = " %d";
// --outages=@FILE: a line that is no section's file position (the file, the line).
inline constexpr char kBadOutageList[] = "Ошибка в списке участков '%s', строка %d\n";

// Console: a result beside the precise steady state of its sizes (--verify).
inline constexpr char kSteadyStateSolve[] =
    "Точный расчет потоков: итераций %d, невязка %.2e м3/ч\n\r";
inline constexpr char kSteadyStateLowest[] =
    "Наименьшее давление %.2f в точке %d, требуется %.2f\n\r";
inline constexpr char kSteadyStateLowestSquared[] =
    "Наименьшее давление %.4f в точке %d, требуется %.4f\n\r";
// The largest deviation of a flow, in m3/h and as a share of the total flow.
inline constexpr char kSteadyStateFlowDeviation[] =
    "Наибольшее отклонение расхода %.3g м3/ч (%.3g %% общего расхода) на участке %d\n\r";
inline constexpr char kSteadyStateNoReversal[] = "Обратных потоков нет\n\r";
inline constexpr char kSteadyStateReversed[] = "Обратный поток на %d участках:";
inline constexpr char kSteadyStateReversedSection[] = " %d";
// Sections of almost no flow whose direction differs, left out of the count above.
inline constexpr char kSteadyStateReversedLeftOut[] =
    "Не считаются обратными участки с расходом меньше 0.001 общего: %d\n\r";
inline constexpr char kSteadyStatePressureDeviation[] =
    "Наибольшее отклонение давления %.2f в точке %d\n\r";
inline constexpr char kSteadyStatePressureDeviationSquared[] =
    "Наибольшее отклонение давления %.4f в точке %d\n\r";
// --verify with --large: the calculation is the steady state, so there is nothing to compare.
inline constexpr char kSteadyStateIsTheResult[] =
    "Проверка: расчет --large - это сам установившийся режим, отклонений нет\n\r";
inline constexpr char kSteadyStateBelowTarget[] =
    "ВНИМАНИЕ: наименьшее давление ниже требуемого\n\r";

// Console: the verdict at the end of every calculation. A design: the lowest pressure and
// its node, the minimum and the target (as a check, "%.4f" for medium/high pressure); below
// the target, the count of nodes below it, and with the default method the hint that
// --precise designs to the target in the true steady state. A check: whether any node
// pressure is below zero, and how many.
inline constexpr char kVerdictDesign[] =
    "Итог: наименьшее давление %.2f в точке %d, минимум %.2f, цель расчета %.2f (0.98 x "
    "минимум)\n\r";
inline constexpr char kVerdictDesignSquared[] =
    "Итог: наименьшее давление %.4f в точке %d, минимум %.4f, цель расчета %.4f (квадрат - "
    "0.98 x квадрат минимума)\n\r";
inline constexpr char kVerdictBelowTarget[] =
    "ВНИМАНИЕ: наименьшее давление %.2f в точке %d ниже цели расчета %.2f (0.98 x минимум "
    "%.2f), узлов ниже цели: %d";
inline constexpr char kVerdictBelowTargetSquared[] =
    "ВНИМАНИЕ: наименьшее давление %.4f в точке %d ниже цели расчета %.4f (квадрат - 0.98 x "
    "квадрат минимума %.4f), узлов ниже цели: %d";
inline constexpr char kVerdictNegativeInDesign[] = ", с давлением ниже нуля: %d";
inline constexpr char kVerdictTryPrecise[] = "; до цели проектирует параметр --precise";
inline constexpr char kVerdictCheck[] =
    "Итог проверки: давлений ниже нуля нет, наименьшее давление %.2f в точке %d\n\r";
inline constexpr char kVerdictCheckSquared[] =
    "Итог проверки: давлений ниже нуля нет, наименьшее давление %.4f в точке %d\n\r";
inline constexpr char kVerdictNegative[] =
    "ВНИМАНИЕ: давление ниже нуля, узлов: %d, наименьшее %.2f в точке %d\n\r";
inline constexpr char kVerdictNegativeSquared[] =
    "ВНИМАНИЕ: давление ниже нуля, узлов: %d, наименьшее %.4f в точке %d\n\r";
inline constexpr char kLineEnd[] = "\n\r";

// Console: the export copy that was not written, and why.
inline constexpr char kExportNoFolder[] = "Копия данных не записана: нет каталога out.dat\n\r";
inline constexpr char kExportFailed[] = "Копия данных '%s' не записана: %s\n\r";
inline constexpr char kExportIsDataFile[] =
    "Копия данных не записана: '%s' - это сам файл с данными\n\r";

// Standard error stream: the command line (unknown, malformed or misplaced option, status 2).
inline constexpr char kBadOption[] = "Неверный параметр '%s'\n";
// An option that names one file, given with several data files.
inline constexpr char kOneFileOption[] =
    "Параметр '%s' называет один файл, а файлов с данными несколько\n";
// After an option that follows a file name.
inline constexpr char kOptionsBeforeFiles[] = "Параметры указываются перед файлами с данными\n";

// Standard error stream: files and the swap store.
inline constexpr char kCannotOpenFile[] = "Не могу открыть файл '%s'\n";
inline constexpr char kCannotOpenSwap[] = "Не могу открыть временный файл '%s'\n";
inline constexpr char kSwapTransfer[] = "Ошибка при работе с временным файлом\n";
inline constexpr char kAbnormalEnd[] = "Abnormal program termination\n";
// After an internal fault, whose swap file is kept for inspection.
inline constexpr char kSwapKept[] = "Временный файл оставлен для разбора: '%s'\n";
inline constexpr char kCannotOpenPrinter[] = "Не могу открыть принтер '%s'\n";
inline constexpr char kCannotWriteFile[] = "Ошибка записи в файл '%s'\n";
inline constexpr char kNoPositionsFile[] =
    "Нет файла '%s' с положением узлов: слои карты (--geojson, --gpkg) не записаны\n";
inline constexpr char kMapLayerFailed[] = "Слой карты '%s' не записан: %s\n";
inline constexpr char kReportIsDataFile[] = "Файл результатов '%s' - это файл с данными\n";
// Two files of one network's results that would replace one another (status 2, nothing
// written), and a result file that would replace a data file of the run.
inline constexpr char kResultFilesClash[] = "Файлы результатов '%s' и '%s' - один и тот же файл\n";
inline constexpr char kResultFileIsDataFileNamed[] =
    "Файл результатов '%s' - это файл с данными '%s'\n";
inline constexpr char kSpoolKept[] = "Отчет для печати остался в файле '%s'\n";
// Not all of a report reached the printer: the printer and the bytes that did (then the
// line with the system's reason).
inline constexpr char kPrintShort[] = "Печать не закончена: на принтер '%s' передано %lld байт\n";
// A data file larger than any network can need (kDataFileLimit), refused before it is read.
inline constexpr char kDataFileTooLarge[] = "Файл '%s' слишком велик для данных сети\n";
// The side file of node positions (NAME.xy) refused: the SVG and HTML are not written.
// After a file that cannot be read, the line with the system's reason; after a position,
// the line with the file, the line number and the coordinate.
inline constexpr char kSideFileNotRegular[] = "Схема сети не записана: '%s' - не обычный файл\n";
inline constexpr char kSideFileTooLarge[] =
    "Схема сети не записана: файл '%s' слишком велик для сети\n";
inline constexpr char kSideFileCannotRead[] =
    "Схема сети не записана: не могу прочесть файл '%s'\n";
inline constexpr char kBadNodePosition[] =
    "Схема сети не записана: неверное положение узла в файле '%s'\n";
// The line after a host failure: the file and the system's reason.
inline constexpr char kSystemReason[] = "%s: %s\n";
// The line after a record's message: the file, the line and the text of the failed field.
inline constexpr char kFieldLocation[] = "%s:%d: '%s'\n";

// Standard error stream: the data file (three of them end without a line end).
inline constexpr char kBadParameters[] = "Ошибка в параметрах\n";
inline constexpr char kTooLarge[] = "Сеть слишком велика\n";
// On the console after it, without --large.
inline constexpr char kTooLargeTryLarge[] =
    "Сеть больше пределов программы рассчитывается с параметром --large\n\r";
// netcalc --large: more sections than it takes (the limit).
inline constexpr char kLargeTooLarge[] = "Сеть слишком велика: больше %d участков\n";
inline constexpr char kNeedDistricts[] = "Нужны районы и нагрузки\n";
inline constexpr char kBadSection[] = "Ошибка в записи участка %d\n";
inline constexpr char kRepeatedSection[] = "Повторение участков: %d,%d";
inline constexpr char kBadSource[] = "Ошибка в записи источника %d\n";
inline constexpr char kBadConsumer[] = "Ошибка в записи потребителя %d";
inline constexpr char kBadDistrictLoad[] = "Неверная нагрузка на район %d";
inline constexpr char kBadPipe[] = "Ошибка в размере трубы %d\n";
inline constexpr char kTooManyConsumers[] = "Слишком много соср.потребителей\n";
inline constexpr char kWrongConsumerCount[] = "Неверное к-во соср.потребителей: %d\n";
inline constexpr char kZeroDistrictWeight[] = "Нулевой суммарный вес участков района %d\n";

// Standard error stream: the graph.
inline constexpr char kUnconnected[] = "Несвязный граф: точка %d\n";
inline constexpr char kConsumerNotFound[] = "Не найден потребитель %d\n";
inline constexpr char kSourceNotFound[] = "Не найден источник %d\n";
inline constexpr char kTooManyLoops[] = "Слишком много колец в сети\n";

// Standard error stream: iterations that cannot settle (values not finite, or far beyond
// any count that a sound network needs).
inline constexpr char kBalancingDiverges[] = "Увязка потоков не сходится\n";
inline constexpr char kInitialSizingDiverges[] = "Начальный подбор диаметров не сходится\n";
inline constexpr char kRefinementDiverges[] = "Уточнение диаметров не сходится\n";
inline constexpr char kPreciseDiverges[] = "Точный расчет потоков не сходится\n";

// Standard error stream: a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) ended the run.
inline constexpr char kInterrupted[] = "Расчет прерван\n";

}  // namespace netcalc::msg

#endif  // CALC_MODEL_MESSAGES_H_
