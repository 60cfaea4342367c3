#!/usr/bin/env python3
"""Independent computation of expected results reports for the report tests.

Writes tests/data/report_*.out: the exact bytes (CP866, CR LF line ends, the printer's
control bytes) of the report that netcalc must write for three small network states after
refinement. The formatting rules are implemented here from the description of the report
(labels, headings, printf patterns, node search, square roots of held squares, direction
by pressure, the metal table by flag group), not from the C++ code. The network states are
the same values that tests/calc/report_test.cc builds.

Run from the repository root:  python3 tests/tools/report_golden.py
"""

import math
import os
import struct


def f32(x):
    """Round a double to the nearest 32-bit float (a store into a float field)."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


LABELS = ["Отдел:      ", "Исполнитель:", "Договор:    ", "Обьект:     ",
          "Вариант:    ", "Район:      ", "Дата заказа:"]
SECTION_HEADING = ("\033M\nN п/п   Исходные данные об участке          Р Е З У Л Ь Т А Т Ы  Р А С Ч Е Т А\n"
                   "            Начало  Конец  Длина             Расход   Д а в л е н и я    Размер\n"
                   "                                                     в начале  в конце   трубы\n")
ROW = "%4d        %5d - %-5d  %5d          %9.1f   %7.2f  %7.2f %7.0f\n"
TOTAL_FLOW = "\nОбщий расход  %10.1f\n\n"
METAL_HEADING = ("                      М Е Т А Л Л О Е М К О С Т Ь   С Е Т И\n\n"
                 "\033P\017                      Проектируемые     В том числе       Существующие      Существующие       Проект+Сущ.\n"
                 "Диаметр  Толщина                        1-я  очередь      сохраняемые       аннулируемые       сохраняемые\n"
                 "                      длина    вес      длина    вес      длина    вес      длина    вес      длина    вес\n")
METAL_SIZE = "  %4.0f * %4.2f   "
METAL_LENGTH = "   %7.3f"
METAL_WEIGHT = " %7.2f"
TOTALS = "   В С Е Г О    "
END = "\n\022"


def report(net):
    """The report bytes for one network state (a dict, see the cases below)."""
    out = bytearray()

    def text(s):
        out.extend(s.encode("cp866"))

    for label, line in zip(LABELS, net["header"]):
        text(label + " ")
        out.extend(line.encode("cp866"))
    text(SECTION_HEADING)

    node_number = net["nodeNumber"]           # list, index 0 unused
    start, end = net["start"], net["end"]     # calculation order, index 0 and 1 unused here
    last = len(start) - 1
    pressure = net["pressure"]
    chosen = net["chosen"]
    outer = [f32(d) for d in net["outer"]]
    wall = [f32(t) for t in net["wall"]]
    for k, (fs, fe) in enumerate(net["fileSections"], start=1):
        s = next(j for j in range(1, len(node_number)) if node_number[j] == fs)
        e = next(j for j in range(1, len(node_number)) if node_number[j] == fe)
        ps, pe = f32(pressure[s]), f32(pressure[e])
        if net["calcVariant"] == 3:
            def root(p):
                return f32(math.copysign(math.sqrt(abs(p)), p)) if p != 0 else 0.0
            ps, pe = root(ps), root(pe)
        j = next(j for j in range(2, last + 1)
                 if (start[j], end[j]) in ((s, e), (e, s)))
        a, b = fs, fe
        if not ps >= pe:
            a, b, ps, pe = fe, fs, pe, ps
        text(ROW % (k, a, b, net["length"][j], abs(f32(net["flow"][j])), ps, pe, outer[chosen[j]]))

    text(TOTAL_FLOW % f32(net["flow"][1]))

    used = [p for p in range(1, len(outer)) if any(chosen[i] == p for i in range(2, last + 1))]
    totals = [0.0] * 10
    rows = []
    for p in used:
        designed = first = kept = annulled = 0.0
        for i in range(2, last + 1):
            f, g, c, length = net["flag"][i], net["given"][i], chosen[i], net["length"][i]
            if f in (0, 1):
                if c == p:
                    first = f32(first + length)
            elif f in (10, 11):
                if c == p:
                    designed = f32(designed + length)
            else:
                if c == p and c == g:
                    kept = f32(kept + length)
                elif c == p:
                    designed = f32(designed + length)
                elif g == p:
                    annulled = f32(annulled + length)
        designed = f32(designed + first)
        lengths = [designed, first, kept, annulled, f32(designed + kept)]
        t, d = wall[p], outer[p]
        row = []
        for length in lengths:
            row.append(length)
            row.append(f32(length * 0.02466 * t * (d - t)))
        row = [f32(v * 0.001) for v in row]
        totals = [f32(total + v) for total, v in zip(totals, row)]
        rows.append((p, row))

    def values(row):
        s = ""
        for g in range(5):
            s += METAL_LENGTH % row[2 * g] + METAL_WEIGHT % row[2 * g + 1]
        return s

    text(METAL_HEADING)
    for p, row in rows:
        text(METAL_SIZE % (outer[p], wall[p]) + values(row) + "\n")
    text(TOTALS + values(totals) + END)
    return bytes(out).replace(b"\n", b"\r\n")


HEADER = ["Горгаз\n", "Иванов И.И.\n", "Д-17/93\n", "Квартал 5, сети\n", "н/д\n", "1\n",
          "12.03.94\n"]

# A looped low-pressure network after refinement. File records (start, end) in file order;
# nodes renumbered 10->1, 20->2, 40->3, 30->4, 50->5, 60->6, 70->7; the chord (file record
# 4, 40 -> 30) is held as 4 -> 3. File record 2 runs 30 -> 20 against the pressure and is
# printed reversed; record 7 has equal pressures at both ends and keeps the file order.
LOOPED = {
    "header": HEADER,
    "calcVariant": 0,
    "fileSections": [(10, 20), (30, 20), (10, 40), (40, 30), (30, 50), (50, 60), (60, 70)],
    "nodeNumber": [0, 10, 20, 40, 30, 50, 60, 70],
    #         0  1  i2   i3   i4   i5  i6  i7  i8
    "start": [0, 0, 1, 1, 2, 4, 5, 6, 4],
    "end": [0, 1, 2, 3, 4, 5, 6, 7, 3],
    "length": [0, 0, 100, 200, 150, 80, 60, 50, 120],
    "flow": [0, 155.75, 120.5, -35.25, 60.0, 45.75, 20.3, 10.0, -14.6],
    "flag": [0, 0, 0, 10, 2, 4, 11, 2, 1],
    "given": [0, 0, 1, 1, 2, 1, 1, 4, 1],
    "chosen": [0, 0, 3, 2, 2, 3, 1, 1, 1],
    "pressure": [0, 300.0, 285.5, 290.25, 270.125, 262.4, 258.0, 258.0],
    "outer": [0, 57, 76, 89, 108],
    "wall": [0, 3, 3, 3.5, 4],
}

# The same network at medium pressure: the held values are squares of kgf/cm2 (one of them
# negative, printed as -0.50).
MEDIUM = dict(LOOPED, calcVariant=3,
              pressure=[0, 9.0, 7.84, 8.41, 6.25, 5.3, 4.0, -0.25])

# A chain of 25 sections, each in a size of its own out of an assortment of 39: more used
# sizes than the 20 rows the metal table was first laid out for.
CHAIN_SECTIONS = 25
MANY_SIZES = {
    "header": HEADER,
    "calcVariant": 0,
    "fileSections": [(n, n + 1) for n in range(1, CHAIN_SECTIONS + 1)],
    "nodeNumber": list(range(0, CHAIN_SECTIONS + 2)),
    "start": [0, 0] + list(range(1, CHAIN_SECTIONS + 1)),
    "end": [0, 1] + list(range(2, CHAIN_SECTIONS + 2)),
    "length": [0, 0] + [10 * n for n in range(1, CHAIN_SECTIONS + 1)],
    "flow": [0, 500.0] + [500.0 - 20 * n for n in range(1, CHAIN_SECTIONS + 1)],
    "flag": [0, 0] + [0] * CHAIN_SECTIONS,
    "given": [0, 0] + [1] * CHAIN_SECTIONS,
    "chosen": [0, 0] + list(range(1, CHAIN_SECTIONS + 1)),
    "pressure": [0] + [300.0 - 2 * n for n in range(0, CHAIN_SECTIONS + 1)],
    "outer": [0] + [20 + 10 * p for p in range(1, 40)],
    "wall": [0] + [2 + 0.25 * (p // 4) for p in range(1, 40)],
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    for name, net in (("report_looped.out", LOOPED), ("report_medium.out", MEDIUM),
                      ("report_many_sizes.out", MANY_SIZES)):
        with open(os.path.join(root, name), "wb") as f:
            f.write(report(net))


if __name__ == "__main__":
    main()
