// A build without CHOLMOD (Windows): every matrix takes the simplicial factorisation.
#include "calc/precise/sparse_factor.h"

namespace netcalc {

struct SparseFactor::Supernodal {};

SparseFactor::Supernodal* SparseFactor::makeSupernodal(const Matrix&, Ordering) { return nullptr; }

bool SparseFactor::factoriseSupernodal(Supernodal&, const Matrix&) { return false; }

SparseFactor::Vector SparseFactor::solveSupernodal(const Supernodal&, const Vector& rhs) {
  return rhs;
}

void SparseFactor::DeleteSupernodal::operator()(Supernodal* s) const { delete s; }

}  // namespace netcalc
