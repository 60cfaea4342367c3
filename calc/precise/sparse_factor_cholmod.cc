// CHOLMOD's supernodal Cholesky factorisation (SuiteSparse), through Eigen's binding, with
// the BLAS (OpenBLAS) and CHOLMOD's own OpenMP loops on one thread: threads cost more than
// they gain at these sizes, and on a shared core they only wait on each other.
#include <Eigen/CholmodSupport>

#include "calc/precise/sparse_factor.h"

// OpenBLAS's own entry (libopenblas, which Debian's BLAS alternative loads as well), and
// GNU OpenMP's (libgomp, CHOLMOD's runtime): with no active levels every parallel region
// runs on the thread that meets it, whatever count CHOLMOD was compiled to ask for.
extern "C" void openblas_set_num_threads(int threads);
extern "C" void omp_set_max_active_levels(int levels);

namespace netcalc {

struct SparseFactor::Supernodal {
  Eigen::CholmodDecomposition<Matrix, Eigen::Lower> factor;
};

SparseFactor::Supernodal* SparseFactor::makeSupernodal(const Matrix& lower, Ordering ordering) {
  openblas_set_num_threads(1);
  omp_set_max_active_levels(0);
  auto* s = new Supernodal;
  s->factor.setMode(Eigen::CholmodSupernodalLLt);
  cholmod_common& common = s->factor.cholmod();
  common.nmethods = 1;
  common.method[0].ordering = ordering == Ordering::kNestedDissection ? CHOLMOD_METIS : CHOLMOD_AMD;
  common.postorder = 1;
  s->factor.analyzePattern(lower);
  if (s->factor.info() != Eigen::Success) {
    delete s;
    return nullptr;
  }
  return s;
}

bool SparseFactor::factoriseSupernodal(Supernodal& s, const Matrix& lower) {
  s.factor.factorize(lower);
  return s.factor.info() == Eigen::Success;
}

SparseFactor::Vector SparseFactor::solveSupernodal(const Supernodal& s, const Vector& rhs) {
  return s.factor.solve(rhs);
}

void SparseFactor::DeleteSupernodal::operator()(Supernodal* s) const { delete s; }

}  // namespace netcalc
