#!/usr/bin/env python3
"""Expected whole screens of netin's section table and of its review, for
tests/entry/section_grid_test.cc and section_review_test.cc.

Each screen is laid out here from the tables of the section grid and of the review (the rows,
the start columns 2, 8, 18, 26, 36, 57, 72, the tab columns 2, 7, 18, 27, 36, 49, the texts),
not from the C++ code, for the key scripts and the values that the test uses. A screen file
has 25 lines, one per row: the row's 80 characters (UTF-8) followed by "|", so that trailing
blanks survive editors.

Run from the repository root:  python3 tests/tools/section_screens_golden.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from number_text import number_text  # noqa: E402  (the sign place comes first)

GRID_TITLE = [
    "         ВВEДИТЕ  ДАННЫE  ПО УАСТКАМ  СЕТИ",
    " Пеpемещение куpсоpа осуществлется после нажатия клавишии ВВОД",
    " Для pедактиpования используйте клавиши упpавления куpсоpом ",
]
GRID_HEADING = [
    "-" * 75,
    "  N  !   Код участка   ! Длина ! К1*k2 (n/d) !Пpизнак диаметpа       !Номеp",
    "     !-----------------!       !-------------!0 - новый,1-нов.запp.  !диам.",
    " уч- ! Начало  ! Конец !   м   !   pасход    !2-существ,3-сущ.запp.  ! для ",
    " ка  !         !       !       ! Vпотp (с/д) !4-сущ. негодн.10-пеpсп.!запp.",
    "-" * 75,
]
GRID_COLUMNS = [None, 2, 8, 18, 26, 36, 57, 72]

REVIEW_TITLE = "                   И С Х О Д Н Ы Е   Д А Н Н Ы Е"
REVIEW_HEADING = [
    "_" * 59,
    "    !   Участки          ! Длина ! К1*K2  !                ",
    " N  !____________________! уч-ка !  или   !Пpизнак диаметpа",
    "п/п ! Начало ! Окончание !   М   ! V с.п. !                ",
    "____!____________________!_______!________!________________",
]
REVIEW_REQUEST = [
    "Пpовеpьте исходные данные. Если ошибок нет,- нажмите ENTER,",
    " иначе введите ноmep стpоки, в котоpой допущена ошибка.",
]
REVIEW_TABS = [2, 7, 18, 27, 36, 49]


class Screen:
    def __init__(self):
        self.rows = [[" "] * 80 for _ in range(25)]

    def put(self, row, column, text):
        for k, ch in enumerate(text):
            assert column + k <= 80, (row, column, text)
            self.rows[row - 1][column + k - 1] = ch

    def text(self):
        return "".join("".join(r) + "|\n" for r in self.rows)


def grid_first_page():
    """Twenty sections; section 1 typed whole (its pipe-size cell confirmed empty, so it keeps
    its "_"), section 2 typed up to its length, the entry waiting in its load cell."""
    s = Screen()
    for k, line in enumerate(GRID_TITLE + GRID_HEADING):
        s.put(1 + k, 1, line)
    typed = {1: ["10", "20", "150", "2.5", "0", "_"], 2: ["20", "30", "80", "_"]}
    for section, cells in typed.items():
        row = 9 + section
        s.put(row, GRID_COLUMNS[1], number_text(str(section)) + " ")
        for column, text in enumerate(cells, start=2):
            s.put(row, GRID_COLUMNS[column], text)
    return s


REVIEW_VALUES = {  # section: start, end, length, load value, diameter flag
    s: (10 * s, 10 * s + 10, 50 * s, [1.5, 0.25, -0.5][s % 3], s % 4) for s in range(1, 21)
}


def review_first_page():
    """The first page of twenty sections of REVIEW_VALUES, waiting for the answer."""
    s = Screen()
    s.put(1, 1, REVIEW_TITLE)
    for k, line in enumerate(REVIEW_HEADING):
        s.put(2 + k, 1, line)
    for section in range(1, 16):
        numbers = (section,) + REVIEW_VALUES[section]
        for tab, value in zip(REVIEW_TABS, numbers):
            s.put(6 + section, tab, number_text(str(value)) + " ")
    s.put(22, 1, REVIEW_REQUEST[0])
    s.put(23, 1, REVIEW_REQUEST[1])
    s.put(24, 1, "? ")
    return s


def main():
    root = os.path.join(os.path.dirname(__file__), "..", "data")
    for name, screen in [("section_grid_page1.txt", grid_first_page()),
                         ("section_review_page1.txt", review_first_page())]:
        with open(os.path.join(root, name), "w", encoding="utf-8", newline="\n") as out:
            out.write(screen.text())


if __name__ == "__main__":
    main()
