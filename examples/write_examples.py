#!/usr/bin/env python3
"""Writes the bundled example networks as network data files: DOS text (CP866, CR LF), laid
out as netin writes them (each header text after a blank, every number after its sign place
and followed by one blank, one record a line). Run from anywhere; rewrites the .dat files
beside this script."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))


def number_line(*values):
    # values are given as their text, already in netin's number form
    return "".join(("-" + v[1:] if v.startswith("-") else " " + v) + " " for v in values)


def write(name, header, parameters, sections, sources, consumers, pipes):
    assert len(header) == 7
    for line in header:
        assert len(line) <= 38, (name, line, len(line))
    lines = list(header)
    lines.append(number_line(*parameters))
    lines += [number_line(*s) for s in sections]
    lines += [number_line(*s) for s in sources]
    lines += [number_line(*c) for c in consumers]
    lines += [number_line(*p) for p in pipes]
    data = "".join(line + "\r\n" for line in lines).encode("cp866")
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


# A dead-end street network fed by one district regulator: a check of the existing pipes
# (minimum pressure 0), low pressure, path loads (variant 0).
write(
    "tree.dat",
    [" Горгаз, служба распределения",
     " Иванов С.П.",
     " 24-031",
     " Пос. Заречный, ул. Полевая",
     "н/д",
     " 1 ",
     " 12.02.2024"],
    ["8", "0", ".73", ".0000145", "1.1", "0", "1", "3", "1", "5"],
    [["10", "11", "6", "120", "5", "2"],
     ["11", "12", "12", "180", "4", "2"],
     ["12", "13", "10", "150", "3", "2"],
     ["13", "14", "8", "140", "2", "3"],
     ["11", "15", "9", "160", "3", "2"],
     ["15", "16", "7", "130", "1", "2"],
     ["12", "17", "5", "110", "1", "1"],
     ["13", "18", "4", "90", "1", "2"]],
    [["10", "300", "150"]],
    [["14", "20"], ["16", "12"], ["18", "6"]],
    [["57", "3"], ["76", "3"], ["89", "3"], ["108", "4"], ["133", "4"]],
)

# A town quarter of three looped blocks fed by one regulator through an existing main:
# a design (minimum pressure 150 kgf/m2 from 300 at the regulator), low pressure, path
# loads (variant 0), three consumers; the boiler-house branch is a later stage.
write(
    "quarter.dat",
    [" Горгаз, отдел проектирования",
     " Петрова А.В.",
     " Д-2024/117",
     " Квартал 12, ул. Садовая - Лесная",
     "н/д",
     " 1 ",
     " 14.03.2024"],
    ["12", "0", ".73", ".0000145", "1.1", "150", "1", "3", "1", "6"],
    [["1", "2", "0", "150", "6", "2"],
     ["2", "3", "30", "200", "0", "0"],
     ["3", "4", "25", "200", "0", "0"],
     ["2", "5", "20", "150", "0", "0"],
     ["3", "6", "28", "150", "0", "0"],
     ["4", "7", "22", "150", "0", "0"],
     ["5", "6", "35", "200", "0", "0"],
     ["6", "7", "30", "200", "0", "0"],
     ["5", "8", "18", "150", "0", "0"],
     ["6", "9", "24", "150", "0", "0"],
     ["8", "9", "26", "200", "0", "0"],
     ["9", "10", "15", "200", "0", "10"]],
    [["1", "300", "600"]],
    [["10", "60"], ["7", "20"], ["8", "15"]],
    [["57", "3"], ["76", "3"], ["89", "3"], ["108", "4"], ["133", "4"], ["159", "4.5"]],
)

# A medium-pressure ring from a gas distribution station to district regulators, a boiler
# plant and a factory: a design (3.0 kgf/cm2 at the station, at least 1.5 at every node);
# variant 3, each section's value being the consumer at its end node.
write(
    "medium.dat",
    [" Горгаз, отдел проектирования",
     " Сидоров К.Н.",
     " Д-2024/205",
     " Кольцо с/д, Северный район",
     "с/д (в/д)",
     " 1 ",
     " 02.04.2024"],
    ["7", "3", ".73", ".0000145", "1.1", "1.5", "1", "5", "1", "6"],
    [["1", "2", "0", "900", "0", "0"],
     ["2", "3", "800", "700", "0", "0"],
     ["3", "4", "1200", "600", "0", "0"],
     ["4", "5", "600", "800", "0", "0"],
     ["5", "2", "0", "750", "0", "0"],
     ["3", "6", "1500", "1200", "0", "0"],
     ["5", "7", "400", "1000", "0", "0"]],
    [["1", "3", "6000"]],
    [],
    [["57", "3"], ["89", "3"], ["108", "4"], ["159", "4.5"], ["219", "6"], ["273", "7"]],
)
