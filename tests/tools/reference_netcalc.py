#!/usr/bin/env python3
"""An independent second implementation of netcalc's calculation, for cross-checking.

Written separately from the C++ program, from the description of the method only: it reads a
valid network data file, runs the graph analysis, loop formation, initial flows and diameters
(for a design), balancing and refinement, and prints the report bytes that netcalc should
write. 32-bit stores are emulated by rounding through struct's IEEE single format; everything
between stores is Python's double (the extended-precision products of the initial flow
distribution are taken in double here, which can differ only in rare last-bit cases).

It assumes a valid file: the checks of the reader are not repeated here.

Usage: reference_netcalc.py DATAFILE > EXPECTED.out
"""
import math
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def sign(x):
    return (x > 0) - (x < 0)


def root8(x):
    return math.sqrt(math.sqrt(math.sqrt(x)))


def int_power(x, n):
    r = 1.0
    if n < 0:
        x, n = 1.0 / x, -n
    for _ in range(n):
        r = r * x
    return r


class Net:
    pass


def read(path):
    raw = open(path, 'rb').read()
    if b'\x1a' in raw:
        raw = raw[:raw.index(b'\x1a')]
    text = raw.replace(b'\r\n', b'\n')
    net = Net()
    pos = 0
    net.headers = []
    for _ in range(7):
        end = text.find(b'\n', pos)
        limit = pos + 39
        stop = limit if end == -1 else min(end + 1, limit)
        net.headers.append(text[pos:stop])
        pos = stop
    toks = text[pos:].split()
    it = iter(toks)
    nxt_i = lambda: int(next(it))
    nxt_f = lambda: f32(float(next(it)))
    n_sections = nxt_i()
    code = nxt_i()
    density, viscosity, local_loss, pmin = nxt_f(), nxt_f(), nxt_f(), nxt_f()
    ns, nc, nd, npipes = nxt_i(), nxt_i(), nxt_i(), nxt_i()
    net.kind, net.variant = code // 10, code % 10
    net.districts_read = nd
    if net.variant not in (1, 2):
        nd = 1
    last = n_sections + 1
    net.last = last
    size = last + 1
    net.start, net.end = [0] * size, [0] * size
    net.flow, net.length = [0.0] * size, [0] * size
    net.given, net.flag = [0] * size, [0] * size
    district = [1] * size
    for i in range(2, last + 1):
        if nd != 1:
            district[i] = nxt_i()
        net.start[i], net.end[i] = nxt_i(), nxt_i()
        net.flow[i] = nxt_f()
        net.length[i], net.given[i], net.flag[i] = nxt_i(), nxt_i(), nxt_i()
    net.ns = ns
    net.source_node, net.source_p, net.source_limit = [0], [0.0], [0.0]
    for _ in range(ns):
        net.source_node.append(nxt_i())
        net.source_p.append(nxt_f())
        net.source_limit.append(nxt_f())
    net.consumer_node, net.consumer_flow = [0], [0.0]
    district_load = [0.0]
    if net.variant != 3:
        for _ in range(nc):
            net.consumer_node.append(nxt_i())
            net.consumer_flow.append(nxt_f())
        if net.variant != 0:
            for _ in range(nd):
                district_load.append(nxt_f())
    net.outer, net.wall = [0.0], [0.0]
    for _ in range(npipes):
        net.outer.append(nxt_f())
        net.wall.append(nxt_f())
    net.np = npipes
    loss_constant = f32(0.00145) if net.kind == 1 else f32(7.0)
    if net.variant == 3 or net.kind == 1:
        pmin = f32(pmin * pmin)
        for s in range(1, ns + 1):
            net.source_p[s] = f32(net.source_p[s] * net.source_p[s])
    net.pmin = pmin
    if net.variant == 3:
        net.consumer_node, net.consumer_flow = [0], [0.0]
        for i in range(2, last + 1):
            if net.flow[i] > 0:
                net.consumer_node.append(net.end[i])
                net.consumer_flow.append(net.flow[i])
                net.flow[i] = 0.0
        loss_constant = f32(0.00145)
    if net.variant == 2:
        for i in range(2, last + 1):
            net.flow[i] = f32(net.flow[i] * net.length[i])
    if net.variant in (1, 2):
        weight = [0.0] * (nd + 1)
        for i in range(2, last + 1):
            weight[district[i]] = f32(weight[district[i]] + net.flow[i])
        for i in range(2, last + 1):
            d = district[i]
            net.flow[i] = f32(district_load[d] * net.flow[i] / weight[d])
    x = f32(int_power(density * local_loss * loss_constant, 4))
    net.rough = f32(x * 0.01)
    net.visc = f32(f32(1922.0) * x * viscosity)
    net.end[1] = net.source_node[1]
    net.flow[1] = 0.0
    return net


def analyse(net):
    last = net.last
    st, en, fl, ln, gv, fg = net.start, net.end, net.flow, net.length, net.given, net.flag
    net.file_start, net.file_end = st[:], en[:]

    def swap(i, j):
        for a in (st, en, fl, ln, gv, fg):
            a[i], a[j] = a[j], a[i]

    k, m, n = 1, 2, last
    while True:
        v = en[k]
        j = m
        while j <= n:
            if st[j] == v:
                w = en[j]
            elif en[j] == v:
                w = st[j]
            else:
                j += 1
                continue
            if any(en[d] == w for d in range(m - 1, k, -1)):
                swap(j, n)
                st[n], en[n] = v, w
                n -= 1
            else:
                swap(j, m)
                st[m], en[m] = v, w
                m += 1
                j += 1
        k += 1
        if not k < n:
            break
    nc = k
    net.nodes = nc
    number = [0] * (last + 1)
    for i in range(1, nc + 1):
        number[i] = en[i]
        en[i] = i
    net.number = number
    lookup = {}
    for j in range(nc, 0, -1):
        lookup[number[j]] = j
    for i in range(2, last + 1):
        if st[i] not in lookup:
            raise SystemExit('unconnected %d' % st[i])
        st[i] = lookup[st[i]]
    for i in range(nc + 1, last + 1):
        j = lookup.get(en[i])
        if j is None or j < 2:
            raise SystemExit('unconnected %d' % en[i])
        en[i] = j
    if net.variant < 3:
        for i in range(2, last + 1):
            h = f32(fl[i] * f32(0.5))
            fl[i] = 0.0
            fl[st[i]] = f32(fl[st[i]] + h)
            fl[en[i]] = f32(fl[en[i]] + h)
    for c in range(1, len(net.consumer_node)):
        j = lookup.get(net.consumer_node[c])
        if j is None or j < 2:
            raise SystemExit('consumer %d' % net.consumer_node[c])
        fl[j] = f32(fl[j] + net.consumer_flow[c])
    for s in range(2, net.ns + 1):
        j = next((j for j in range(4, nc + 1) if number[j] == net.source_node[s]), None)
        if j is None:
            raise SystemExit('source %d' % net.source_node[s])
        net.source_node[s] = j
        fl[j] = f32(1e-18)
        net.source_limit[s] = f32(net.source_limit[s] * 0.9)
    for i in range(nc, 1, -1):
        fl[st[i]] = f32(fl[st[i]] + fl[i])
    for i in range(2, last + 1):
        if abs(fl[i]) < 1e-6:
            fl[i] = f32(1e-6)
    net.pressure = [0.0] * (last + 1)
    net.pressure[1] = net.source_p[1]
    if net.kind == 1:
        net.variant = 3


def form_loops(net):
    st, en, fl = net.start, net.end, net.flow
    net.loops = []
    for c in range(net.nodes + 1, net.last + 1):
        fl[c] = f32(1e-18)
        entries = [c]
        a, x = c, en[c]
        while True:
            a = st[a]
            if x == a:
                break
            entries.append(x)
            x = st[x]
            if x == a:
                break
            entries.append(a)
        if len(entries) > 3 and c < net.last:
            cut = None
            for p in range(0, len(entries) - 3):
                u, v = entries[p], entries[p + 1]
                for d in range(c + 1, net.last + 1):
                    if st[d] == st[v] and en[d] == st[u]:
                        cut = (p, d)
                        break
                if cut:
                    break
            if cut:
                entries = entries[:cut[0] + 2] + [cut[1]]
        net.loops.append(entries)
    total = 0.0
    for i in range(2, net.last + 1):
        total = f32(total + net.length[i])
    net.load_scale = f32(math.sqrt(f32(5.0) * fl[1] / total))
    for i in range(2, net.last + 1):
        f = net.flag[i] - 10 if net.flag[i] > 9 else net.flag[i]
        if f in (0, 4) and net.given[i] < 1:
            net.given[i] = 1
    net.chosen = net.given[:]
    return 1 if net.pmin != 0 else 0


def source_path(net, node):
    path = []
    while node > 1:
        path.append(node)
        node = net.start[node]
    return path


def chains(net):
    """The chains of one sweep in their order: (sections, signs, source index or 0)."""
    result = []
    for s in range(2, net.ns + 1):
        path = source_path(net, net.source_node[s])
        result.append((path, [1] * len(path), s))
    for loop in reversed(net.loops):
        entries = list(reversed(loop))
        result.append((entries, [1 if k % 2 == 0 else -1 for k in range(len(entries))], 0))
    return result


def distribute(net):
    fl, ln = net.flow, net.length
    sweep_chains = chains(net)

    def spread_sum(entries, signs, t):
        total = 0.0
        for s, sg in zip(entries, signs):
            q = f32(fl[s] + sg * t)
            total = f32(total + sg * (sign(q) * ln[s] * root8(abs(q))))
        return total

    while True:
        largest = 0.0
        for entries, signs, src in sweep_chains:
            limit = net.source_limit[src] if src else f32(9e8)
            t = 0.0
            first = True
            while True:
                s_val = spread_sum(entries, signs, t)
                if first:
                    d = s_val if net.variant == 3 else f32(sign(s_val) * math.sqrt(abs(s_val)))
                    first = False
                if d * s_val < 0:
                    d = f32(f32(-0.5) * d)
                t = f32(t - d)
                if not abs(d) > net.load_scale:
                    break
            q1 = fl[entries[0]]
            if q1 + t + limit < 0:
                t = f32(t - (q1 + t + limit))
            for s, sg in zip(entries, signs):
                fl[s] = f32(fl[s] + sg * t)
            if abs(t) > largest:
                largest = abs(t)
        if not largest > net.load_scale:
            break


def inner_diameters(net):
    return [0.0] + [f32((net.outer[p] - f32(2.0) * net.wall[p]) * 0.1)
                    for p in range(1, net.np + 1)]


def choose_initial(net):
    st, en, fl, ln = net.start, net.end, net.flow, net.length
    p0, pmin = net.source_p[1], net.pmin
    if net.variant == 3:
        a, b = f32(0.190476194), f32(0.00037)
        qn = lambda q: abs(q) * abs(q)
    else:
        a, b = f32(0.210526317), f32(2.32)
        qn = lambda q: abs(q) * math.sqrt(abs(q)) * math.sqrt(math.sqrt(abs(q)))
    metal = [0.0] * (net.last + 1)
    for s in range(2, net.last + 1):
        metal[s] = f32(ln[s] * math.pow(b * qn(fl[s]) * ln[s], a))
    pot = [0.0] * (net.nodes + 1)
    pot[1] = p0
    low = high = p0
    for n in range(2, net.nodes + 1):
        q = fl[n]
        pot[n] = f32(pot[st[n]] - sign(q) * ln[n] * root8(abs(q)))
        low = min(low, pot[n])
        high = max(high, pot[n])
    factor = f32((p0 - 0.98 * pmin) / (high - low))
    for n in range(2, net.nodes + 1):
        pot[n] = f32((pot[n] - low) * factor + 0.98 * pmin)
    marker = f32(999.0)
    work = {}
    for k in range(2, net.nodes + 1):
        entries = []
        v, w = marker, 0.0
        for s in range(k, net.last + 1):
            if en[s] == k:
                o = st[s]
            elif st[s] == k:
                o = en[s]
            else:
                continue
            entries.append((s, o))
            if pot[o] > pot[k]:
                v = min(v, pot[o])
            else:
                w = max(w, pot[o])
        if v == marker:
            pot[k] = p0
        elif w == 0:
            pot[k] = f32(0.98 * pmin)
        else:
            work[k] = entries
    c = f32(1 / (a + 1))
    a2 = f32(2.0 * a)
    k1, k2, k3 = f32((a * a - 1) / 3.0), f32((a * a - 4) / 15.0), f32((a * a - 9) / 105.0)
    t2 = f32(math.pow(2.0, a))

    def inverse_power(r, d):
        big, o = f32(abs(d)), r
        while big > 2.0:
            big = f32(big / 2.0)
            o = f32(o / t2)
        while big < 1.0:
            big = f32(big * 2.0)
            o = f32(o * t2)
        l = f32(9e8) if big == 1.0 else f32((big + 1) / (big - 1))
        y = f32(1 + a2 / ((l - a) + k1 / (l + k2 / (l + k3))))
        return f32(o / y)

    sweep_tol = f32(0.009 * (p0 - pmin))
    node_tol = f32(0.31 * sweep_tol)
    while True:
        largest = 0.0
        for k in range(net.nodes, 1, -1):
            if k not in work:
                continue
            value = pot[k]
            while True:
                kk = jj = 0.0
                w, v = 0.0, marker
                for s, o in work[k]:
                    if pot[o] > value:
                        v = min(v, pot[o])
                    else:
                        w = max(w, pot[o])
                    d = f32(value - pot[o])
                    g = f32(inverse_power(metal[s], d) / d)
                    kk = f32(kk + g)
                    jj = f32(jj + g / d)
                step = f32(kk * c / jj)
                new = f32(value + step)
                while new > v or new <= w:
                    step = f32(step / 2.0)
                    new = f32(value + step)
                value = new
                if abs(step) <= node_tol:
                    break
            largest = max(largest, f32(abs(value - pot[k])))
            pot[k] = value
        if not largest > sweep_tol:
            break
    inner = inner_diameters(net)
    total = 0.0
    for s in range(2, net.last + 1):
        total = f32(total + ln[s])
    short = f32(total / (3 * net.last))
    for s in range(2, net.last + 1):
        e = float(ln[s])
        if e < short:
            e = f32(math.sqrt(e * short))
        difference = abs(pot[st[s]] - pot[en[s]])
        # Equal end potentials leave nothing to size by: netcalc's guard takes the smallest
        # size (raised to the given one for a new section below).
        req = f32(metal[s] / e / math.pow(difference, a)) if difference != 0 else 0.0
        if difference == 0 or inner[1] >= req:
            p = 1
        elif inner[net.np] < req:
            p = net.np
        else:
            p = next(p for p in range(1, net.np) if inner[p] <= req <= inner[p + 1])
            if inner[p + 1] - req < req - inner[p]:
                p += 1
        base = net.flag[s] - 10 if net.flag[s] > 9 else net.flag[s]
        if base == 0:
            net.chosen[s] = max(p, net.given[s])
        elif base == 4:
            net.chosen[s] = p
        else:
            net.chosen[s] = net.given[s]
    net.pressure = pot + [0.0] * (net.last + 1 - len(pot))


def loss(net, inner, s, q, with_slope):
    d = inner[net.chosen[s]]
    aq = abs(q)
    v = net.visc * d / aq
    x = net.rough / d + v
    x4 = math.sqrt(math.sqrt(x))
    d5 = int_power(d, 5)
    f = f32(net.length[s] * q * aq * x4 / d5)
    if not with_slope:
        return f
    return f, f32((net.length[s] * aq * x4 / d5) * (f32(2.0) - v / (f32(4.0) * x)))


def balance(net, inner, sweep_chains):
    fl = net.flow
    while True:
        largest = 0.0
        for entries, signs, src in sweep_chains:
            r = f32(net.source_p[src] - net.pressure[1]) if src else 0.0
            g = 0.0
            for s, sg in zip(entries, signs):
                f, fp = loss(net, inner, s, fl[s], True)
                r = f32(r + sg * f)
                g = f32(g + fp)
            dq = f32(r / g)
            for s, sg in zip(entries, signs):
                fl[s] = f32(fl[s] - sg * dq)
            if abs(dq) > largest:
                largest = abs(dq)
        if not largest > net.load_scale:
            break


def node_pressures(net, inner):
    p = net.pressure
    lowest, node = p[1], 1
    for n in range(2, net.nodes + 1):
        p[n] = f32(p[net.start[n]] - loss(net, inner, n, net.flow[n], False))
        if p[n] < lowest:
            lowest, node = p[n], n
    return lowest, node


def refine(net):
    inner = inner_diameters(net)
    sweep_chains = chains(net)
    target = f32(0.98 * net.pmin)
    st, en, fl = net.start, net.end, net.flow
    base = [0] + [(f - 10 if f > 9 else f) for f in net.flag[1:]]
    enlarged = False
    mark = [0.0] * (net.last + 1)
    passes = 0
    while True:
        balance(net, inner, sweep_chains)
        if enlarged:
            reduced = False
            for s in range(2, net.last + 1):
                lower = net.given[s] if base[s] == 2 else 1
                ch = net.chosen[s]
                if (ch == lower or ch == net.given[s] or base[s] in (1, 3) or
                        abs(fl[s]) > mark[s]):
                    continue
                if ch - 1 >= lower:
                    net.chosen[s] = ch - 1
                    reduced = True
            if reduced:
                enlarged = False
                continue
        lowest, node = node_pressures(net, inner)
        if lowest >= target or net.pmin == 0:
            break
        passes += 1
        for s in range(2, net.last + 1):
            mark[s] = f32(0.8 * abs(fl[s]))
        best, best_s = 0.0, None
        c, pc = node, lowest
        while True:
            nxt, gmax, qmax = None, 0.0, 0.0
            for s in range(2, net.last + 1):
                if en[s] == c:
                    o = st[s]
                elif st[s] == c:
                    o = en[s]
                else:
                    continue
                if net.pressure[o] < pc:
                    continue
                if abs(fl[s]) < qmax:
                    continue
                qmax = abs(fl[s])
                if base[s] in (1, 3) or net.chosen[s] == net.np:
                    weight = 0.0
                elif base[s] == 2 and net.chosen[s] == net.given[s]:
                    weight = f32(0.43)
                else:
                    weight = 1.0
                g = f32((net.pressure[o] - pc) * weight / net.length[s])
                if g > gmax:
                    gmax, nxt, next_o = g, s, o
            if gmax > best:
                best, best_s = gmax, nxt
            if nxt is None:
                break
            c, pc = next_o, net.pressure[next_o]
        if not best > 0:
            break
        net.chosen[best_s] += 1
        enlarged = True
    net.passes = passes


LABELS = ["Отдел:      ", "Исполнитель:", "Договор:    ", "Обьект:     ",
          "Вариант:    ", "Район:      ", "Дата заказа:"]
TABLE_HEAD = ("\033M\nN п/п   Исходные данные об участке          Р Е З У Л Ь Т А Т Ы  Р А С Ч Е Т А\n"
              "            Начало  Конец  Длина             Расход   Д а в л е н и я    Размер\n"
              "                                                     в начале  в конце   трубы\n")
METAL_HEAD = ("                      М Е Т А Л Л О Е М К О С Т Ь   С Е Т И\n\n\033P\017"
              "                      Проектируемые     В том числе       Существующие      "
              "Существующие       Проект+Сущ.\n"
              "Диаметр  Толщина                        1-я  очередь      сохраняемые       "
              "аннулируемые       сохраняемые\n"
              "                      длина    вес      длина    вес      длина    вес      "
              "длина    вес      длина    вес\n")


def report(net):
    out = bytearray()
    text = lambda s: out.extend(s.encode('cp866'))
    for i in range(7):
        text(LABELS[i] + ' ')
        out.extend(net.headers[i])
    text(TABLE_HEAD)
    st, en = net.start, net.end
    number = net.number
    for k in range(1, net.last):
        i = k + 1
        s = next(j for j in range(1, net.nodes + 1) if number[j] == net.file_start[i])
        e = next(j for j in range(1, net.nodes + 1) if number[j] == net.file_end[i])
        ps, pe = net.pressure[s], net.pressure[e]
        if net.variant == 3:
            ps = f32(sign(ps) * math.sqrt(abs(ps)))
            pe = f32(sign(pe) * math.sqrt(abs(pe)))
        j = next(j for j in range(2, net.last + 1)
                 if (st[j], en[j]) in ((s, e), (e, s)))
        a, b = net.file_start[i], net.file_end[i]
        if ps < pe:
            a, b, ps, pe = b, a, pe, ps
        text("%4d        %5d - %-5d  %5d          %9.1f   %7.2f  %7.2f %7.0f\n" % (
            k, a, b, net.length[j], abs(net.flow[j]), ps, pe, net.outer[net.chosen[j]]))
    text("\nОбщий расход  %10.1f\n\n" % net.flow[1])
    used = [p for p in range(1, net.np + 1) if p in net.chosen[2:net.last + 1]]
    text(METAL_HEAD)
    totals = [0.0] * 10
    for p in used:
        designed = first = kept = annulled = 0.0
        for i in range(2, net.last + 1):
            f, g, c, l = net.flag[i], net.given[i], net.chosen[i], net.length[i]
            if f in (0, 1):
                if c == p:
                    first = f32(first + l)
            elif f in (10, 11):
                if c == p:
                    designed = f32(designed + l)
            else:
                if c == p and c == g:
                    kept = f32(kept + l)
                elif c == p:
                    designed = f32(designed + l)
                elif g == p:
                    annulled = f32(annulled + l)
        designed = f32(designed + first)
        d, t = net.outer[p], net.wall[p]
        lengths = [designed, first, kept, annulled, f32(designed + kept)]
        row = []
        for length in lengths:
            row += [length, f32(length * 0.02466 * t * (d - t))]
        row = [f32(v * 0.001) for v in row]
        totals = [f32(a + b) for a, b in zip(totals, row)]
        line = "  %4.0f * %4.2f   " % (d, t)
        for g in range(5):
            line += "   %7.3f" % row[2 * g] + " %7.2f" % row[2 * g + 1]
        text(line + "\n")
    line = "   В С Е Г О    "
    for g in range(5):
        line += "   %7.3f" % totals[2 * g] + " %7.2f" % totals[2 * g + 1]
    text(line + "\n\022")
    return bytes(out).replace(b'\n', b'\r\n')


def main():
    net = read(sys.argv[1])
    analyse(net)
    if form_loops(net):
        distribute(net)
        choose_initial(net)
    refine(net)
    sys.stdout.buffer.write(report(net))
    sys.stderr.write('passes %d\n' % net.passes)


if __name__ == '__main__':
    main()
