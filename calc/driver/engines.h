// The engines that calculate a data file: the exact method over the network model (the
// default), the same with the precise solve in place of every loop balancing (--precise),
// and the precise solver alone on the network structure beyond the model's capacities
// (--large). The driver chooses one from the options, once, and from then on knows only the
// limits it reads within and that it returns the one NetworkResults that every writer reads.
#ifndef CALC_DRIVER_ENGINES_H_
#define CALC_DRIVER_ENGINES_H_

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "calc/driver/phases.h"
#include "calc/host/console.h"
#include "calc/host/files.h"
#include "calc/input/reader.h"
#include "calc/model/fatal.h"
#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"
#include "calc/network/network_file.h"
#include "calc/results/results.h"

namespace netcalc {

// Times the phases of one data file on a steady clock, from its construction on.
class PhaseTimer {
 public:
  // Ends the phase under way (the time since the last mark) under this name.
  void mark(const char* phase);
  // Gives the time of a part of the phase just marked, after it; the clock runs on.
  void add(const PhaseTime& part) { times_.push_back(part); }
  const std::vector<PhaseTime>& times() const { return times_; }

 private:
  std::vector<PhaseTime> times_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// What an engine works with, all owned by the driver.
struct EngineRun {
  CalculationPhases& phases;
  NetworkModel& model;  // the model's engines reset it for every data file
  SwapStore& store;
  FileSystem& files;  // the list of --outages=@FILE
  Console& progress;  // progress lines (silent in a quiet run)
  Console& console;   // the lines that are results (shown in a quiet run too)
};

class Engine {
 public:
  virtual ~Engine() = default;
  // What a data file for this engine may hold: the model's capacities, or --large's.
  virtual const ReaderLimits& limits() const = 0;
  // Calculates one data file, read within limits() since timer began, marking its phases on
  // timer (the first, "read", when the engine holds the network it calculates), and returns
  // its results with their figures' counters set (the times are the timer's). Faults end
  // the run (FatalError) as the phases end it.
  virtual NetworkResults calculate(const NetworkFile& file, PhaseTimer& timer) = 0;
  // The console line that follows the message of the fault that ended the run, or "": the
  // model's engines name --large after "Сеть слишком велика".
  virtual std::string afterFault(const FatalError& fault) const = 0;
};

// The engine that the options ask for: --large's, else --precise's, else the exact one; each
// with --verify's check when it is asked for (the --large engine says on the console that
// its result is the steady state already) and the studies (--outages, --reserve) after its
// results; --precise's with --reliable's design.
std::unique_ptr<Engine> chooseEngine(const CalculationOptions& options, const EngineRun& run);

}  // namespace netcalc

#endif  // CALC_DRIVER_ENGINES_H_
