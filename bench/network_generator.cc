#include "bench/network_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "calc/host/dos_text.h"

namespace netcalc::bench {
namespace {

// Steel pipes, outer diameter x wall in mm, in ascending order as a design requires.
struct Pipe {
  float outer, wall;
};
constexpr Pipe kAssortment[] = {{57, 3},  {76, 3},  {89, 3},  {108, 4}, {133, 4}, {159, 4.5f},
                                {219, 6}, {273, 7}, {325, 8}, {377, 9}, {426, 9}, {530, 10}};
constexpr int kPipeSizes = static_cast<int>(std::size(kAssortment));

constexpr float kSourcePressure = 300.0f;  // kgf/m2, a low-pressure network
constexpr float kDesignMinPressure = 200.0f;

// A fixed linear congruential sequence, so that every build writes the same files.
class Sequence {
 public:
  explicit Sequence(uint32_t seed) : state_(seed) {}
  uint32_t next() {
    state_ = state_ * 1103515245u + 12345u;
    return state_ >> 8;
  }
  int between(int low, int high) { return low + static_cast<int>(next() % (high - low + 1)); }
  float load() { return static_cast<float>(between(50, 600)) / 100.0f; }  // 0.50..6.00 m3/h

 private:
  uint32_t state_;
};

struct Section {
  int start, end;
  float load;  // path load, m3/h
  int length;  // m
  int pipe;    // given size number, 0 for none
  int flag;    // DiameterFlag
};

struct Source {
  int node;
  float pressure, limit;
};

struct Consumer {
  int node;
  float flow;
};

struct Network {
  std::string title;  // header line 4, the object
  std::vector<Section> sections;
  std::vector<Source> sources;
  std::vector<Consumer> consumers;
};

// Flags of a design: mostly new sections, with a few existing and prospective ones spread
// in, and on the streets of a grid a few fixed ones. A fixed section never carries a dead
// end or a tree branch: refinement could not enlarge towards the end behind it, and the
// design would stop short of the minimum pressure.
void designFlags(Section& s, int index, bool fixedAllowed) {
  if (index % 17 == 5) {
    s.pipe = 3;
    s.flag = 2;  // existing
  } else if (fixedAllowed && index % 29 == 7) {
    s.pipe = 2;
    s.flag = 1;  // new, fixed size
  } else if (index % 23 == 11) {
    s.pipe = 0;
    s.flag = 10;  // prospective
  } else {
    s.pipe = 0;
    s.flag = 0;
  }
}

std::string formatLine(const char* pattern, double a, double b = 0, double c = 0) {
  char line[128];
  std::snprintf(line, sizeof line, pattern, a, b, c);
  return line;
}

std::string writeDataFile(const Network& net, Calculation calculation) {
  std::string header;
  header += "Отдел генерального плана\n";
  header += "Генератор тестовых сетей\n";
  header += "Б-001\n";
  header += net.title + "\n";
  header += "н/д\n";
  header += "1\n";
  header += "01.01.2000\n";

  std::string body;
  char line[160];
  std::snprintf(line, sizeof line, "%d 0 0.73 0.0000145 1.1 %g %d %d 1 %d\n",
                static_cast<int>(net.sections.size()),
                calculation == Calculation::kDesign ? kDesignMinPressure : 0.0f,
                static_cast<int>(net.sources.size()), static_cast<int>(net.consumers.size()),
                kPipeSizes);
  body += line;
  for (const Section& s : net.sections) {
    std::snprintf(line, sizeof line, "%d %d %.2f %d %d %d\n", s.start, s.end, s.load, s.length,
                  s.pipe, s.flag);
    body += line;
  }
  for (const Source& s : net.sources) {
    std::snprintf(line, sizeof line, "%d %g %g\n", s.node, s.pressure, s.limit);
    body += line;
  }
  for (const Consumer& c : net.consumers) {
    std::snprintf(line, sizeof line, "%d %g\n", c.node, c.flow);
    body += line;
  }
  for (const Pipe& p : kAssortment) body += formatLine("%g %g\n", p.outer, p.wall);
  return encodeDosLineEnds(utf8ToCp866(header) + body);
}

// Given sizes for a check: the street sections near a supply point get the large pipes,
// sizes falling with the distance in street steps; dead ends the small ones.
int checkSize(int distance, int farthest) {
  int size = kPipeSizes - (kPipeSizes - 3) * distance / std::max(farthest, 1);
  return std::clamp(size, 3, kPipeSizes);
}

float totalLoad(const Network& net) {
  float total = 0;
  for (const Section& s : net.sections) total += s.load;
  for (const Consumer& c : net.consumers) total += c.flow;
  return total;
}

}  // namespace

std::string generateGrid(const GridSpec& layout, Calculation calculation) {
  Sequence random(layout.seed);
  Network net;
  char title[64];
  std::snprintf(title, sizeof title, "Городская сеть %dx%d", layout.rows, layout.cols);
  net.title = title;
  auto crossing = [&](int r, int c) { return r * layout.cols + c + 1; };
  int crossings = layout.rows * layout.cols;

  // Supply points: source 1 one step in from a corner, the others at the other corners,
  // then in the middle and at the middles of the edges.
  const int corners[][2] = {{1, 1},
                            {layout.rows - 2, layout.cols - 2},
                            {1, layout.cols - 2},
                            {layout.rows - 2, 1},
                            {layout.rows / 2, layout.cols / 2},
                            {1, layout.cols / 2},
                            {layout.rows - 2, layout.cols / 2},
                            {layout.rows / 2, 1},
                            {layout.rows / 2, layout.cols - 2}};
  constexpr int kPlaces = static_cast<int>(std::size(corners));
  // A secondary source stands at least three street steps from source 1, so that graph
  // analysis does not find it among the first nodes it reaches (a small grid has fewer).
  std::vector<int> sourceNodes;
  for (int i = 0; i < kPlaces && static_cast<int>(sourceNodes.size()) < layout.sources; ++i) {
    int r = corners[i][0];
    int c = corners[i][1];
    if (i > 0 && (r - 1) + (c - 1) < 3) continue;
    int node = crossing(r, c);
    if (std::find(sourceNodes.begin(), sourceNodes.end(), node) != sourceNodes.end()) continue;
    sourceNodes.push_back(node);
  }

  // Street steps from the nearest supply point, for the check sizes.
  std::vector<int> distance(crossings + 1, -1);
  std::deque<int> queue;
  for (int n : sourceNodes) {
    distance[n] = 0;
    queue.push_back(n);
  }
  int farthest = 0;
  while (!queue.empty()) {
    int n = queue.front();
    queue.pop_front();
    int r = (n - 1) / layout.cols;
    int c = (n - 1) % layout.cols;
    const int steps[][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
    for (const auto& step : steps) {
      if (step[0] < 0 || step[0] >= layout.rows || step[1] < 0 || step[1] >= layout.cols) continue;
      int m = crossing(step[0], step[1]);
      if (distance[m] >= 0) continue;
      distance[m] = distance[n] + 1;
      farthest = std::max(farthest, distance[m]);
      queue.push_back(m);
    }
  }

  auto street = [&](int a, int b) {
    Section s{a, b, random.load(), random.between(80, 250), 0, 0};
    int index = static_cast<int>(net.sections.size());
    if (calculation == Calculation::kDesign) {
      designFlags(s, index, true);
    } else {
      s.pipe = checkSize(std::min(distance[a], distance[b]), farthest);
      s.flag = 2;
    }
    net.sections.push_back(s);
  };
  for (int r = 0; r < layout.rows; ++r) {
    for (int c = 0; c < layout.cols; ++c) {
      if (c + 1 < layout.cols) street(crossing(r, c), crossing(r, c + 1));
      if (r + 1 < layout.rows) street(crossing(r, c), crossing(r + 1, c));
    }
  }

  // Dead-end branches to houses, hung on crossings other than the supply points; some of
  // them end at a concentrated consumer.
  for (int b = 0; b < layout.branches; ++b) {
    int at;
    do {
      at = random.between(1, crossings);
    } while (std::find(sourceNodes.begin(), sourceNodes.end(), at) != sourceNodes.end());
    int end = crossings + 1 + b;
    Section s{at, end, random.load(), random.between(20, 120), 0, 0};
    if (calculation == Calculation::kDesign) {
      designFlags(s, static_cast<int>(net.sections.size()), false);
    } else {
      s.pipe = 2;
      s.flag = 2;
    }
    net.sections.push_back(s);
    if (b < layout.consumers)
      net.consumers.push_back({end, static_cast<float>(random.between(20, 60))});
  }

  float share = totalLoad(net) / static_cast<float>(sourceNodes.size());
  for (int n : sourceNodes) net.sources.push_back({n, kSourcePressure, std::round(share * 1.5f)});
  return writeDataFile(net, calculation);
}

std::string generateTree(const TreeSpec& layout, Calculation calculation) {
  Sequence random(layout.seed);
  Network net;
  net.title = "Тупиковая сеть";
  int nodes = layout.sections + 1;
  // Each node hangs on a node before it, chosen at random: a random recursive tree,
  // shallow (depth about e ln n) and bushy near the root like a real distribution tree.
  std::vector<int> parent(nodes + 1, 0);
  std::vector<float> below(nodes + 1, 0.0f);
  for (int n = 2; n <= nodes; ++n) parent[n] = random.between(1, n - 1);
  for (int n = 2; n <= nodes; ++n) {
    net.sections.push_back(Section{parent[n], n, random.load(), random.between(50, 200), 0, 0});
  }
  // Concentrated consumers at the last nodes.
  for (int i = 0; i < layout.consumers; ++i) {
    net.consumers.push_back({nodes - i, static_cast<float>(random.between(20, 60))});
  }
  // The load that each section carries, to give a check pipes that fit it.
  for (int n = 2; n <= nodes; ++n) below[n] += net.sections[n - 2].load;
  for (const Consumer& c : net.consumers) below[c.node] += c.flow;
  for (int n = nodes; n >= 2; --n) below[parent[n]] += below[n];
  for (int n = 2; n <= nodes; ++n) {
    Section& s = net.sections[n - 2];
    if (calculation == Calculation::kDesign) {
      designFlags(s, n - 2, false);
    } else {
      // About 1 kgf/m2 per 100 m: from 57 mm for 10 m3/h up to 530 mm.
      int size = 1;
      for (float carried = below[n]; carried > 10.0f && size < kPipeSizes; carried /= 1.8f) ++size;
      s.pipe = size;
      s.flag = 2;
    }
  }
  net.sources.push_back({1, kSourcePressure, std::round(totalLoad(net))});
  return writeDataFile(net, calculation);
}

GridSpec sixSourceGrid(uint32_t seed) { return GridSpec{26, 26, 498, 6, 10, seed}; }

std::string generateNamed(const std::string& name, Calculation calculation) {
  const std::string family = std::string(kSixSourceFamily) + "-";
  if (name.compare(0, family.size(), family) == 0 && name.size() > family.size() &&
      name.find_first_not_of("0123456789", family.size()) == std::string::npos &&
      name.size() - family.size() <= 9) {
    return generateGrid(
        sixSourceGrid(static_cast<uint32_t>(std::stoul(name.substr(family.size())))), calculation);
  }
  if (name == "grid100") return generateGrid({6, 7, 29, 2, 3, 1}, calculation);
  if (name == "grid400") return generateGrid({12, 13, 113, 2, 8, 1}, calculation);
  if (name == "grid20x20") return generateGrid({20, 20, 0, 3, 8, 1}, calculation);
  if (name == "grid1798") return generateGrid(GridSpec{}, calculation);
  if (name == "tree1798") return generateTree(TreeSpec{}, calculation);
  return std::string();
}

}  // namespace netcalc::bench
