/*
 * Turns the outage and reserve studies into result rows and console text. runStudies works with
 * internal node and section indices, and the helpers above it translate them into file numbers and
 * the user's pressure unit before anything reaches results.studies. Outages are chosen, solved,
 * converted to rows, ranked, and the worst few solved again for their node pressures; the reserves
 * follow. studiesText then reads only the filled results, so it must come after both studies and
 * relies on the rows already being ranked.
 */
#include "calc/driver/studies.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/precise/model_steady_state.h"
#include "calc/precise/outages.h"
#include "calc/precise/reserve.h"
#include "calc/precise/task_pool.h"

namespace netcalc {
namespace {

// By network node: its entry in results.nodes (which are in increasing file number), or -1.
std::vector<int32_t> resultEntries(const PipeNetwork& net, const NetworkResults& results) {
  std::vector<int32_t> entry(static_cast<std::size_t>(net.nodeCount()), -1);
  for (int32_t n = 0; n < net.nodeCount(); ++n) {
    // The binary search depends on results.nodes being sorted by node number; a network node
    // absent from the results keeps -1, and callers must test for that before indexing.
    const auto at =
        std::lower_bound(results.nodes.begin(), results.nodes.end(), net.nodeNumber[n],
                         [](const NodeResult& r, int32_t number) { return r.node < number; });
    if (at != results.nodes.end() && at->node == net.nodeNumber[n]) {
      entry[n] = static_cast<int32_t>(at - results.nodes.begin());
    }
  }
  return entry;
}

OutageRow outageRow(const PipeNetwork& net, const Outage& o, float target) {
  OutageRow row;
  // Sections are counted from 0 internally and from 1 in the rows, so index 0 is reported as
  // section 1.
  row.section = o.section + 1;
  row.settled = o.settled;
  for (int32_t n : o.cutOff) row.cutOff.push_back(net.nodeNumber[n]);
  std::sort(row.cutOff.begin(), row.cutOff.end());
  row.cutOffLoad = static_cast<float>(o.cutOffLoad);
  // The cut-off nodes and load are already filled in here, so an unsettled row still carries them;
  // its pressure fields keep their defaults and must not be read as results.
  if (!o.settled || o.lowestNode < 0) return row;
  row.lowestNode = net.nodeNumber[o.lowestNode];
  row.lowestPressure = static_cast<float>(userPressure(o.lowestPressure, net.squaredPressures));
  row.belowTarget = o.belowTarget;
  // With a target of 3.0, a lowest pressure of 2.4 gives a shortfall of 0.6, and one of 3.5 gives
  // 0 rather than a negative value.
  row.worstShortfall = std::max(0.0f, target - row.lowestPressure);
  return row;
}

// worseOutage on the rows' values.
bool worseRow(const OutageRow& a, const OutageRow& b) {
  // Unsettled outages rank worst. Then cut-off nodes and nodes below target count alike: 2 cut off
  // plus 3 below make 5 and outrank 4 cut off with none below. Equal counts go to the lower
  // pressure, then to the lower section number, which keeps the order independent of the input
  // order.
  if (a.settled != b.settled) return !a.settled;
  const std::size_t failingA = a.cutOff.size() + static_cast<std::size_t>(a.belowTarget);
  const std::size_t failingB = b.cutOff.size() + static_cast<std::size_t>(b.belowTarget);
  if (failingA != failingB) return failingA > failingB;
  if (a.settled && a.lowestPressure != b.lowestPressure) return a.lowestPressure < b.lowestPressure;
  return a.section < b.section;
}

}  // namespace

OutageChoice outageChoiceWithList(const StudyOptions& options, int32_t sections,
                                  FileSystem& files) {
  OutageChoice choice = options.choice;
  if (choice.kind != OutageChoice::Kind::kList) return choice;
  const std::optional<std::string> text = files.readFile(choice.listFile);
  // The text is dereferenced right after this, so the code depends on fatalText not returning.
  if (!text) fatalText(kStatusDataFault, formatText(msg::kCannotOpenFile, choice.listFile.c_str()));
  int badLine = 0;
  if (!readOutageList(*text, sections, choice.list, badLine)) {
    fatalText(kStatusDataFault, formatText(msg::kBadOutageList, choice.listFile.c_str(), badLine));
  }
  return choice;
}

std::string reliableText(const ReliableDesignText& reliable, const NetworkResults& results) {
  const ReliableOutcome& o = reliable.outcome;
  std::string text;
  const double metal = results.metal.totals[1];
  const double extra = metal - reliable.plainMetal;
  // A plain design without new metal gives a share of 0 instead of a division by zero. Otherwise
  // 200 t plain against 230 t reliable gives 30 t extra and 15 percent.
  const double share = reliable.plainMetal > 0 ? 100.0 * extra / reliable.plainMetal : 0.0;
  text += formatText(msg::kReliableHolds, reliable.set.c_str(), o.enlargements, extra, share);
  if (!o.holds) {
    text += msg::kReliableFails;
    for (std::size_t k = 0; k < o.failing.size() && k < kOutagesShown; ++k) {
      text += formatText(msg::kReliableFailingSection, o.failing[k]);
    }
    // The dots appear only when sections were left out: 12 failing sections show 10 and the dots,
    // exactly 10 show no dots.
    if (o.failing.size() > kOutagesShown) text += " ...";
    text += "\n\r";
  }
  return text;
}

void runStudies(const StudyOptions& options, const StudyBase& base, FileSystem& files,
                Console& console, NetworkResults& results) {
  const PipeNetwork& net = base.network;
  if (net.nodeCount() == 0 || !options.any()) return;
  const int threads = options.threads > 0 ? options.threads : defaultThreadCount();
  const std::vector<int32_t> entry = resultEntries(net, results);
  StudyResults& study = results.studies;
  if (options.outages) {
    const OutageChoice choice = outageChoiceWithList(options, net.sectionCount(), files);
    const std::vector<int32_t> sections = chooseOutages(net, base.state, choice);
    const std::vector<Outage> outages =
        studyOutages(net, base.state, sections, base.heldTarget, threads);
    study.outages = true;
    study.outageSet = options.set;
    // Rows and outages are matched by position from here on, so study.rows has to be empty on
    // entry.
    for (const Outage& o : outages) study.rows.push_back(outageRow(net, o, results.lowest.target));
    // Ranked again by the values as the result files write them, so that a ranking made
    // from them (of shards merged, say) is the same.
    std::vector<std::size_t> order(outages.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return worseRow(study.rows[a], study.rows[b]);
    });
    std::vector<OutageRow> rows;
    std::vector<int32_t> ranked;
    for (std::size_t k : order) {
      // The order holds each index once, so each row is moved from once. The internal section
      // index is kept alongside because the solver needs it, not the file number in the row.
      rows.push_back(std::move(study.rows[k]));
      ranked.push_back(outages[k].section);
    }
    study.rows = std::move(rows);
    // The pressures of the worst, solved again (each solve is a function of its section
    // alone) rather than kept for every regime.
    const std::size_t paged =
        std::min({outages.size(), kPagedOutages,
                  std::max<std::size_t>(
                      1, kPagedPressures / std::max<std::size_t>(1, results.nodes.size()))});
    // The number of paged outages is limited by the outages found, by kPagedOutages and by a
    // budget of pressures shared among the nodes. The budget allows at least one outage even in a
    // huge network. NaN marks a node without a pressure.
    study.rowPressures.assign(
        paged, std::vector<float>(results.nodes.size(), std::numeric_limits<float>::quiet_NaN()));
    const NodeIncidence incidence = nodeIncidence(net);
    // Eight threads for three outages become three. The inner maximum keeps the upper bound at 1
    // when there are no outages, since std::clamp needs its low bound not above its high one.
    const int pageThreads = std::clamp(threads, 1, std::max<int>(1, static_cast<int>(paged)));
    std::vector<std::unique_ptr<OutageSolver>> solvers(static_cast<std::size_t>(pageThreads));
    runTasks(
        static_cast<int32_t>(paged), pageThreads,
        [&](int32_t k, int w) {
          // Each worker builds its solver on its first task and reuses it. This needs no lock as
          // long as tasks running at the same time have different w, each below pageThreads.
          if (!solvers[w]) {
            solvers[w] =
                std::make_unique<OutageSolver>(net, incidence, base.state, base.heldTarget);
          }
          std::vector<double> pressure;
          solvers[w]->solve(ranked[k], &pressure);
          for (int32_t n = 0; n < net.nodeCount(); ++n) {
            if (entry[n] >= 0 && std::isfinite(pressure[n])) {
              // Tasks write only to their own row k, and the rows were sized before the tasks
              // began, so no two tasks touch the same element.
              study.rowPressures[k][entry[n]] =
                  static_cast<float>(userPressure(pressure[n], net.squaredPressures));
            }
          }
        },
        nullptr);
  }
  if (options.reserve) {
    const std::vector<double> reserve = studyReserves(net, base.state, base.heldTarget, threads);
    // Sized by the result nodes, not the network nodes. studiesText takes a non-empty vector as
    // the sign that reserves were studied.
    study.reserve.assign(results.nodes.size(), std::numeric_limits<float>::quiet_NaN());
    for (int32_t n = 0; n < net.nodeCount(); ++n) {
      if (entry[n] >= 0) study.reserve[entry[n]] = static_cast<float>(reserve[n]);
    }
  }
  console.write(studiesText(results));
}

std::string studiesText(const NetworkResults& results) {
  const StudyResults& study = results.studies;
  std::string text;
  if (study.outages) {
    int cutting = 0, below = 0, unsettled = 0;
    // The counts run over all rows, not just those shown, and may overlap: one outage can both cut
    // nodes off and leave others below target, and an unsettled one can still count as cutting.
    for (const OutageRow& row : study.rows) {
      cutting += !row.cutOff.empty();
      below += row.settled && row.belowTarget > 0;
      unsettled += !row.settled;
    }
    text += formatText(msg::kOutagesSummary, study.outageSet.c_str(),
                       static_cast<int>(study.rows.size()), cutting, below, unsettled);
    if (!study.rows.empty()) text += msg::kOutagesWorstHeading;
    for (std::size_t k = 0; k < study.rows.size() && k < kOutagesShown; ++k) {
      const OutageRow& row = study.rows[k];
      if (!row.settled) {
        text += formatText(msg::kOutageUnsettled, row.section);
        continue;
      }
      // Both patterns receive the same arguments, so a change to one pattern's conversions has to
      // be made in the other and here. The casts give the variadic call the int and double types.
      text += formatText(results.mediumHigh ? msg::kOutageRowSquared : msg::kOutageRow, row.section,
                         static_cast<double>(row.lowestPressure), row.lowestNode,
                         static_cast<int>(row.cutOff.size()), static_cast<double>(row.cutOffLoad),
                         row.belowTarget, static_cast<double>(row.worstShortfall));
    }
  }
  if (!study.reserve.empty()) {
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < study.reserve.size(); ++k) {
      // NaN entries are dropped before sorting because comparisons with NaN would break the
      // ordering the sort requires.
      if (std::isfinite(study.reserve[k])) order.push_back(k);
    }
    const std::size_t shown = std::min(order.size(), kReservesShown);
    // Only the shown entries need sorting. Equal reserves are ordered by result index, hence by
    // file number, so the list is repeatable.
    std::partial_sort(
        order.begin(), order.begin() + shown, order.end(), [&](std::size_t a, std::size_t b) {
          return study.reserve[a] != study.reserve[b] ? study.reserve[a] < study.reserve[b] : a < b;
        });
    if (shown > 0) text += msg::kReserveHeading;
    for (std::size_t k = 0; k < shown; ++k) {
      text += formatText(msg::kReserveRow, results.nodes[order[k]].node,
                         static_cast<double>(study.reserve[order[k]]));
    }
  }
  return text;
}

}  // namespace netcalc
