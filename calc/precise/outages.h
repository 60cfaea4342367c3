// Emergency regimes (netcalc --outages): each section of a set taken out of service in
// turn, and the true steady state of the rest solved with the sizes of the result, warm-
// started from the base steady state. A pure function of the network, its sizes and the
// base state; the solves run on a pool of threads (task_pool.h) and the results do not
// depend on how many.
#ifndef CALC_PRECISE_OUTAGES_H_
#define CALC_PRECISE_OUTAGES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calc/network/pipe_network.h"
#include "calc/precise/steady_state.h"

namespace netcalc {

// Which sections are taken out.
struct OutageChoice {
  enum class Kind {
    kLoops,  // the sections whose removal leaves every node connected to a supply point
    kAll,
    kTop,   // the `top` sections carrying the most flow in the base state
    kList,  // the sections of `list`
  };
  Kind kind = Kind::kLoops;
  int32_t top = 0;
  std::vector<int32_t> list{};  // file positions 1..N, as the user gives them
  std::string listFile{};       // for kList: the file they are read from
  bool operator==(const OutageChoice&) const = default;
};

// Parses the value of --outages ("all", "loops", "top=N" with N >= 1, "@FILE"); false for
// anything else. For "@FILE" only the name is taken: the driver reads the file
// (readOutageList) when the network is known.
bool parseOutageChoice(const std::string& value, OutageChoice& choice);

// The file positions in text of one per line (blank lines and blanks around a number are
// allowed; a line that is not a decimal integer from 1 to sectionCount is refused). On a
// refusal returns false with the 1-based line number in badLine.
bool readOutageList(const std::string& text, int32_t sectionCount, std::vector<int32_t>& list,
                    int& badLine);

// By section: 1 when it is not a bridge to nodes that only it connects to a supply point
// (every supply point counts; its removal leaves every node supplied).
std::vector<char> loopSections(const PipeNetwork& network);

// The nodes connected to a supply point when section `out` is out of service (-1: none is).
std::vector<char> suppliedNodes(const PipeNetwork& net, const NodeIncidence& at, int32_t out);

// The network of the supplied nodes (in their order) and of the sections between them but
// `out`: section k of it is section[k] of `net`, node n of `net` is node[n] of it (-1: cut
// off); its total flow leaves out the cut-off nodes' load, cutOffLoad.
struct RestNetwork {
  PipeNetwork network;
  std::vector<int32_t> section;
  std::vector<int32_t> node;
  double cutOffLoad = 0;
};
RestNetwork restNetwork(const PipeNetwork& net, const std::vector<char>& supplied, int32_t out);

// The network sections (0-based) of the choice, in increasing order without repeats.
// base: the base steady state (for kTop; ties in flow go to the lower section).
std::vector<int32_t> chooseOutages(const PipeNetwork& network, const SteadyState& base,
                                   const OutageChoice& choice);

// One emergency regime. Pressures are held values (as the network holds them).
struct Outage {
  int32_t section = 0;  // network section taken out
  bool settled = true;  // false: the steady state of the rest did not settle
  // The lowest pressure among the nodes still supplied (-1: none is left but supply
  // points, or it did not settle).
  int32_t lowestNode = -1;
  double lowestPressure = 0;
  std::vector<int32_t> cutOff;  // nodes no longer connected to any supply point, increasing
  double cutOffLoad = 0;        // m3/h, their loads
  int32_t belowTarget = 0;      // supplied nodes below the target
};

// Ranks worst first: one that did not settle, then more nodes failing (cut off or below the
// target), then a lower lowest pressure, then the lower section.
bool worseOutage(const Outage& a, const Outage& b);

// Solves the regimes of one network one after another (one per thread), each in place on
// the whole network's solver (steady_state.h's regime: the section out of service, the
// nodes it cuts off left out), so that the ordering and the symbolic analysis are made once
// per solver, and with the factorisation of the base state's linear system kept
// (SteadyStateSolver::keepFactorisation): every regime's Newton steps are solved by
// conjugate gradients preconditioned by it, a step factorised afresh only where they do
// not converge within a few iterations. The first step from the base state is the base
// state's first-order answer to the section taken out (the rank-one downdate of the base
// system, which the gradients find in two iterations).
class OutageSolver {
 public:
  // network, incidence and base must outlive the solver. heldTarget: the target as held.
  OutageSolver(const PipeNetwork& network, const NodeIncidence& incidence, const SteadyState& base,
               double heldTarget);
  ~OutageSolver();
  OutageSolver(const OutageSolver&) = delete;
  OutageSolver& operator=(const OutageSolver&) = delete;

  // The regime of `section` taken out, warm-started from the base state. pressure, when
  // given, receives the pressure of every network node in the regime (NaN for a node cut
  // off, and for all when it did not settle). The result depends on the section alone.
  Outage solve(int32_t section, std::vector<double>* pressure = nullptr);

 private:
  const PipeNetwork& network_;
  const NodeIncidence& incidence_;
  const SteadyState& base_;
  double heldTarget_;
  std::vector<char> onLoop_;  // loopSections
  SteadyStateSolver solver_;
};

// Every regime of `sections` on `threads` threads, ranked worst first, the progress line
// shown on long runs.
std::vector<Outage> studyOutages(const PipeNetwork& network, const SteadyState& base,
                                 const std::vector<int32_t>& sections, double heldTarget,
                                 int threads);

}  // namespace netcalc

#endif  // CALC_PRECISE_OUTAGES_H_
