/*
 * Turns an outage choice into section indices, solves the network once for each section taken out,
 * and ranks the results worst first. Text from the user is parsed into a choice, which
 * chooseOutages resolves to sorted 0-based sections. studyOutages then shares them among workers,
 * each with its own OutageSolver, all reading one network, base state and incidence. Two graph
 * searches back this up: loopSections finds once the sections that cut nothing off, and
 * suppliedNodes finds what is lost with one of the others.
 */
#include "calc/precise/outages.h"

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/precise/precise_law.h"
#include "calc/precise/task_pool.h"

namespace netcalc {
namespace {

std::string_view trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

}  // namespace

// Resets choice before looking at the value, so a refusal also leaves it changed, possibly to the
// defaults. An empty value means the same as "loops".
bool parseOutageChoice(const std::string& value, OutageChoice& choice) {
  choice = {};
  if (value.empty() || value == "loops") return true;
  if (value == "all") {
    choice.kind = OutageChoice::Kind::kAll;
    return true;
  }
  if (value.starts_with("top=")) {
    const char* first = value.data() + 4;
    const char* last = value.data() + value.size();
    int32_t n = 0;
    const auto [end, error] = std::from_chars(first, last, n);
    // from_chars stops at the first character it can't use, so end must reach last: "top=5x" is
    // refused, as are "top=", "top=0" and a number too large for int32_t.
    if (error != std::errc{} || end != last || first == last || n < 1) return false;
    choice.kind = OutageChoice::Kind::kTop;
    choice.top = n;
    return true;
  }
  if (value.size() > 1 && value[0] == '@') {
    choice.kind = OutageChoice::Kind::kList;
    choice.listFile = value.substr(1);
    return true;
  }
  return false;
}

bool readOutageList(const std::string& text, int32_t sectionCount, std::vector<int32_t>& list,
                    int& badLine) {
  // On a refusal list keeps the entries read before the bad line, so callers must go by the return
  // value.
  list.clear();
  badLine = 0;
  std::string_view rest = text;
  for (int line = 1; !rest.empty(); ++line) {
    const std::size_t end = rest.find('\n');
    // Without a final newline end is npos, and substr(0, npos) takes the whole remainder. Trimming
    // also drops the carriage return of a CRLF line.
    const std::string_view field = trimmed(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    // Blank lines are skipped but still counted, so badLine matches the line in the file.
    if (field.empty()) continue;
    int32_t n = 0;
    const auto [stop, error] = std::from_chars(field.data(), field.data() + field.size(), n);
    // The whole field must be consumed: "3 5" stops at the blank and is refused, not read as 3.
    if (error != std::errc{} || stop != field.data() + field.size() || n < 1 || n > sectionCount) {
      badLine = line;
      return false;
    }
    list.push_back(n);
  }
  return true;
}

std::vector<char> loopSections(const PipeNetwork& net) {
  // Bridges by the low-link of a depth-first search from a root joined to every supply
  // point (edges past the sections), kept on an explicit stack: a town's tree is deep.
  const int32_t nodes = net.nodeCount();
  const int32_t sections = net.sectionCount();
  const int32_t root = nodes;
  // Adjacency in flat form: the edges of node n lie at first[n] up to first[n + 1]. The root is
  // node number `nodes`, so first needs one entry more than the nodes with the root, to close the
  // root's range.
  std::vector<int32_t> first(static_cast<std::size_t>(nodes) + 2, 0), edges;
  std::vector<int32_t> edgeId;
  {
    std::vector<std::vector<std::pair<int32_t, int32_t>>> adj(static_cast<std::size_t>(nodes) + 1);
    for (int32_t s = 0; s < sections; ++s) {
      adj[net.sectionStart[s]].push_back({net.sectionEnd[s], s});
      adj[net.sectionEnd[s]].push_back({net.sectionStart[s], s});
    }
    // Edges from the root are numbered from `sections` up, which lets the bridge test below tell
    // them from real sections.
    int32_t id = sections;
    for (int32_t f : net.fixedNode) {
      adj[root].push_back({f, id});
      adj[f].push_back({root, id});
      ++id;
    }
    for (int32_t n = 0; n <= nodes; ++n) {
      first[n] = static_cast<int32_t>(edges.size());
      for (const auto& [o, e] : adj[n]) {
        edges.push_back(o);
        edgeId.push_back(e);
      }
    }
    first[nodes + 1] = static_cast<int32_t>(edges.size());
  }
  // Every section counts as on a loop until the search proves it a bridge; one that the search
  // never reaches keeps 1.
  std::vector<char> onLoop(static_cast<std::size_t>(sections), 1);
  std::vector<int32_t> order(static_cast<std::size_t>(nodes) + 1, -1), low(order.size(), 0);
  struct Frame {
    int32_t node, viaEdge, next;
  };
  std::vector<Frame> stack{{root, -1, first[root]}};
  int32_t counter = 0;
  order[root] = low[root] = counter++;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < first[f.node + 1]) {
      // Advanced before the push below, which may reallocate the stack and leave f dangling; f
      // must not be used after it.
      const int32_t j = f.next++;
      // Only the very edge used to enter is skipped, not every edge to the parent. Two parallel
      // sections between the same nodes therefore see each other, and neither becomes a bridge.
      if (edgeId[j] == f.viaEdge) continue;
      const int32_t o = edges[j];
      if (order[o] < 0) {
        order[o] = low[o] = counter++;
        stack.push_back({o, edgeId[j], first[o]});
      } else {
        low[f.node] = std::min(low[f.node], order[o]);
      }
      continue;
    }
    // Copied because pop_back ends the life of the frame f refers to.
    const Frame done = f;
    stack.pop_back();
    if (stack.empty()) break;
    const int32_t parent = stack.back().node;
    low[parent] = std::min(low[parent], low[done.node]);
    // A subtree that reaches no further back than its own top hangs on the edge into it. With root
    // 0, supply point A 1 and B 2 on a single section, low[B] = 2 > 1 marks a bridge. If B is a
    // supply point too, its edge to the root gives low[B] = 0, and the section stays on a loop.
    if (low[done.node] > order[parent] && done.viaEdge < sections) onLoop[done.viaEdge] = 0;
  }
  return onLoop;
}

std::vector<int32_t> chooseOutages(const PipeNetwork& net, const SteadyState& base,
                                   const OutageChoice& choice) {
  const int32_t sections = net.sectionCount();
  std::vector<int32_t> chosen;
  switch (choice.kind) {
    case OutageChoice::Kind::kAll:
      for (int32_t s = 0; s < sections; ++s) chosen.push_back(s);
      break;
    case OutageChoice::Kind::kLoops: {
      const std::vector<char> onLoop = loopSections(net);
      for (int32_t s = 0; s < sections; ++s) {
        if (onLoop[s]) chosen.push_back(s);
      }
      break;
    }
    case OutageChoice::Kind::kTop: {
      for (int32_t s = 0; s < sections; ++s) chosen.push_back(s);
      const std::size_t n = std::min<std::size_t>(chosen.size(), choice.top);
      std::partial_sort(chosen.begin(), chosen.begin() + n, chosen.end(),
                        [&](int32_t a, int32_t b) {
                          const double qa = std::fabs(base.flow[a]), qb = std::fabs(base.flow[b]);
                          // The tie on index makes the order total, so the chosen set doesn't
                          // depend on how partial_sort treats equal flows.
                          return qa != qb ? qa > qb : a < b;
                        });
      chosen.resize(n);
      std::sort(chosen.begin(), chosen.end());
      break;
    }
    case OutageChoice::Kind::kList:
      for (int32_t position : choice.list) {
        // Positions out of range are dropped silently. A list of 3, 1, 3 gives sections 0 and 2.
        if (position >= 1 && position <= sections) chosen.push_back(position - 1);
      }
      std::sort(chosen.begin(), chosen.end());
      chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
      break;
  }
  return chosen;
}

// The section index breaks the last tie, so for distinct sections the ranking is the same whatever
// order they arrive in. Pressures are compared only between settled regimes, as an unsettled one
// still holds the initial 0.
bool worseOutage(const Outage& a, const Outage& b) {
  if (a.settled != b.settled) return !a.settled;
  const std::size_t failingA = a.cutOff.size() + static_cast<std::size_t>(a.belowTarget);
  const std::size_t failingB = b.cutOff.size() + static_cast<std::size_t>(b.belowTarget);
  if (failingA != failingB) return failingA > failingB;
  if (a.settled && a.lowestPressure != b.lowestPressure) {
    return a.lowestPressure < b.lowestPressure;
  }
  return a.section < b.section;
}

OutageSolver::OutageSolver(const PipeNetwork& network, const NodeIncidence& incidence,
                           const SteadyState& base, double heldTarget)
    : network_(network),
      incidence_(incidence),
      base_(base),
      heldTarget_(heldTarget),
      onLoop_(loopSections(network)),
      solver_(network, SparseFactor::Form::kSimplicial) {
  // Must come before the first solve, so that every regime can draw on the base state's
  // factorisation.
  solver_.keepFactorisation(base);
}

OutageSolver::~OutageSolver() = default;

Outage OutageSolver::solve(int32_t section, std::vector<double>* pressure) {
  const PipeNetwork& net = network_;
  const int32_t nodes = net.nodeCount();
  // A loop section cuts nothing off: the search for the nodes still supplied is spared.
  const std::vector<char> supplied =
      onLoop_[section] ? std::vector<char>() : suppliedNodes(net, incidence_, section);
  Outage outage;
  outage.section = section;
  // For a loop section supplied is empty and this runs zero times; below, too, an empty vector
  // stands for every node being supplied.
  for (std::size_t n = 0; n < supplied.size(); ++n) {
    if (supplied[n]) continue;
    outage.cutOff.push_back(static_cast<int32_t>(n));
    outage.cutOffLoad += net.nodeDemand[n];
  }
  solver_.setRegime(section, supplied);
  SteadyState state;
  // Each regime starts from the base state, not from the regime solved before it, so the order in
  // which a worker takes sections doesn't carry over into the start.
  state.flow = base_.flow;
  state.pressure = base_.pressure;
  try {
    // A FatalError here marks only this regime as unsettled, and the study goes on; other
    // exceptions pass through.
    solver_.solve(state);
  } catch (const FatalError&) {
    outage.settled = false;
  }
  if (pressure != nullptr) {
    // Filled before the early return, so an unsettled regime hands back NaN throughout and no
    // leftovers of an earlier call.
    pressure->assign(static_cast<std::size_t>(nodes), std::numeric_limits<double>::quiet_NaN());
  }
  if (!outage.settled) return outage;
  for (int32_t n = 0; n < nodes; ++n) {
    if (!supplied.empty() && !supplied[n]) continue;
    const double p = state.pressure[n];
    if (pressure != nullptr) (*pressure)[n] = p;
    // The test on lowestNode takes the first supplied node whatever its pressure; comparing with
    // the initial 0 alone would miss positive pressures.
    if (outage.lowestNode < 0 || p < outage.lowestPressure) {
      outage.lowestNode = n;
      outage.lowestPressure = p;
    }
    if (p < heldTarget_) ++outage.belowTarget;
  }
  return outage;
}

std::vector<Outage> studyOutages(const PipeNetwork& net, const SteadyState& base,
                                 const std::vector<int32_t>& sections, double heldTarget,
                                 int threads) {
  const NodeIncidence incidence = nodeIncidence(net);
  std::vector<Outage> outages(sections.size());
  // The inner max keeps the upper bound at 1 for an empty list, since std::clamp needs its bounds
  // in order.
  threads = std::clamp(threads, 1, std::max<int>(1, static_cast<int>(sections.size())));
  std::vector<std::unique_ptr<OutageSolver>> solvers(static_cast<std::size_t>(threads));
  runTasks(
      static_cast<int32_t>(sections.size()), threads,
      [&](int32_t k, int w) {
        // Made on a worker's first task and reused for its later ones, so a worker that gets no
        // task costs no analysis or factorisation.
        if (!solvers[w])
          solvers[w] = std::make_unique<OutageSolver>(net, incidence, base, heldTarget);
        // Each task writes only its own element of a vector sized beforehand, so the results need
        // no lock.
        outages[k] = solvers[w]->solve(sections[k]);
      },
      msg::kOutagesProgress);
  std::sort(outages.begin(), outages.end(), worseOutage);
  return outages;
}

// Breadth-first search from all supply points at once. Nodes are marked when queued, not when
// visited, so each enters the queue once, even if fixedNode repeats it. With out = -1 no section
// matches and the whole network is searched.
std::vector<char> suppliedNodes(const PipeNetwork& net, const NodeIncidence& at, int32_t out) {
  std::vector<char> reached(static_cast<std::size_t>(net.nodeCount()), 0);
  std::vector<int32_t> queue;
  for (int32_t f : net.fixedNode) {
    if (!reached[f]) queue.push_back(f);
    reached[f] = 1;
  }
  for (std::size_t k = 0; k < queue.size(); ++k) {
    const int32_t n = queue[k];
    for (int32_t j = at.first[n]; j < at.first[n + 1]; ++j) {
      const int32_t s = at.sections[j];
      if (s == out) continue;
      const int32_t o = otherEnd(net, s, n);
      if (!reached[o]) {
        reached[o] = 1;
        queue.push_back(o);
      }
    }
  }
  return reached;
}

// Expects supplied to come from suppliedNodes with the same out; the shortcuts below rest on that.
RestNetwork restNetwork(const PipeNetwork& net, const std::vector<char>& supplied, int32_t out) {
  RestNetwork r;
  PipeNetwork& rest = r.network;
  r.node.assign(static_cast<std::size_t>(net.nodeCount()), -1);
  for (int32_t n = 0; n < net.nodeCount(); ++n) {
    if (!supplied[n]) {
      r.cutOffLoad += net.nodeDemand[n];
      continue;
    }
    // The new index is the count of nodes kept so far, so it must be read before this node is
    // appended.
    r.node[n] = rest.nodeCount();
    rest.nodeNumber.push_back(net.nodeNumber[n]);
    rest.nodeDemand.push_back(net.nodeDemand[n]);
  }
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    // Testing the start node is enough: any section but `out` has both ends supplied or neither,
    // since the search crosses it.
    if (s == out || !supplied[net.sectionStart[s]]) continue;
    r.section.push_back(s);
    rest.sectionStart.push_back(r.node[net.sectionStart[s]]);
    rest.sectionEnd.push_back(r.node[net.sectionEnd[s]]);
    rest.sectionLength.push_back(net.sectionLength[s]);
    rest.sectionPipe.push_back(net.sectionPipe[s]);
  }
  for (std::size_t j = 0; j < net.fixedNode.size(); ++j) {
    // Supply points are where the search starts, so they are always kept and the index is never
    // -1.
    rest.fixedNode.push_back(r.node[net.fixedNode[j]]);
    rest.fixedPressure.push_back(net.fixedPressure[j]);
  }
  // The size tables are copied whole, so the pipe indices copied above stay valid.
  rest.innerDiameter = net.innerDiameter;
  rest.roughnessFactor = net.roughnessFactor;
  rest.viscosityFactor = net.viscosityFactor;
  rest.squaredPressures = net.squaredPressures;
  // With a total of 100 and 12 cut off, the rest carries 88.
  rest.totalFlow = net.totalFlow - r.cutOffLoad;
  return r;
}

}  // namespace netcalc
