#!/usr/bin/env python3
"""Expected whole screens of netin's variant, gas, supply-point, pipe and consumer screens, for
tests/entry/network_data_screens_test.cc.

Each screen is laid out here from the layout tables of those screens (rows, columns, texts),
not from the C++ code, for the key scripts and the values that the test uses; the typed
answers stand behind their prompts as the user typed them. Same file form as
section_screens_golden.py: 25 lines of 80 characters (UTF-8) followed by "|".

Run from the repository root:  python3 tests/tools/network_screens_golden.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from section_screens_golden import Screen  # noqa: E402


def laid_out(placed):
    s = Screen()
    for row, column, text in placed:
        s.put(row, column, text)
    return s


def variant():
    """The six lines from row 1, the answer 1 typed behind "? " on row 7."""
    return laid_out([
        (1, 1, " Выбеpите ваpиант pасчета"), (2, 1, " сети н/д:"),
        (3, 1, " 0-заданы путевые нагpузки"), (4, 1, " 1-заданы пpиведенные длины участков"),
        (5, 1, " 2-заданы коэф-ты застpойки и этажности"),
        (6, 1, " 3-сеть высокого или среднего давления"), (7, 1, "? 1")])


def gas_question():
    """The defaults in the pictures .###, .####### and #.#; y typed behind " Y/N "."""
    return laid_out([
        (3, 15, "Отличаются ли хаpактеpистики газа от указанных"),
        (4, 18, "Плотность, кг/м.куб " + ".730"),
        (5, 18, "Вязкость , м^2/с " + ".0000145"),
        (6, 18, "Коэф-т. надбавок на местн. сопp. " + "1.1"),
        (8, 15, " Y/N " + "y")])


def gas_values():
    """The cleared screen of the three prompts, .8, 1.5E-05 and 1.2 typed."""
    return laid_out([
        (3, 15, "Укажите" + " плотность " + ".8"),
        (4, 15, "Укажите" + " вязкость " + "1.5E-05"),
        (5, 15, "Укажите" + " коэф-т. сопpотивлений " + "1.2")])


def supply_point_2():
    """Point 2 on its own screen, rows i + 5 to i + 8; 40, 500 and 300 typed."""
    i = 2
    return laid_out([
        (i + 5, 15, " Источник номеp " + " 2 "),
        (i + 6, 15, " Точка подключения " + "? " + "40"),
        (i + 7, 15, " Огpаничение pасхода" + "? " + "500"),
        (i + 8, 15, "Давление на выходе кг/м^2 (кг/см^2)" + "? " + "300")])


def pipes():
    """Two sizes on rows 6 and 7, typed as 57,3 and 108,4."""
    return laid_out([
        (3, 12, " Укажите соpтамент пpименяемых тpуб"),
        (6, 15, "Диаметp " + " 1 " + " Dн,S " + "57,3"),
        (7, 15, "Диаметp " + " 2 " + " Dн,S " + "108,4")])


def consumer_row(r, i):
    """Consumer i on page row r: its label at column 4, its prompt at column 24."""
    return [(r + 3, 4, "Потpeбитель " + " %d " % i + ":"),
            (r + 3, 24, "Tочка подключения, pасход  t,Q " + "%d,%d" % (100 + i, i))]


def consumers_1_16():
    """The first screen of seventeen consumers, the sixteenth typed but not yet entered."""
    placed = [(3, 12, "Укажите" + " данные по сосp. потpебителям")]
    for i in range(1, 17):
        placed += consumer_row(i, i)
    return laid_out(placed)


def consumer_17():
    """The seventeenth consumer at page row 1 of a cleared screen, without the heading."""
    return laid_out(consumer_row(1, 17))


def main():
    root = os.path.join(os.path.dirname(__file__), "..", "data")
    for name, screen in [("netin_variant.txt", variant()),
                         ("netin_gas_question.txt", gas_question()),
                         ("netin_gas_values.txt", gas_values()),
                         ("netin_supply_point_2.txt", supply_point_2()),
                         ("netin_pipes.txt", pipes()),
                         ("netin_consumers_1_16.txt", consumers_1_16()),
                         ("netin_consumer_17.txt", consumer_17())]:
        with open(os.path.join(root, name), "w", encoding="utf-8", newline="\n") as out:
            out.write(screen.text())


if __name__ == "__main__":
    main()
