// The factorisation of the symmetric positive definite matrices of the precise solver and
// the size-free flows (weighted graph Laplacians, the lower triangle given): Eigen's
// SimplicialLDLT for small ones, CHOLMOD's supernodal Cholesky (with the BLAS on one
// thread) for large ones where the build has it (sparse_factor_cholmod.cc; the Windows
// build has not: sparse_factor_none.cc). The ordering and the symbolic analysis are done
// once, by analyse(); factorise() is numeric only.
#ifndef CALC_PRECISE_SPARSE_FACTOR_H_
#define CALC_PRECISE_SPARSE_FACTOR_H_

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <memory>
#include <vector>

namespace netcalc {

// Rows from which the supernodal factorisation is taken when the build has it. Measured on
// the town networks, one core: at 62,000 rows (10^5 sections) the simplicial one checks in
// 0.59 s of processor time against 0.80 s, at 625,000 rows (10^6 sections) the supernodal
// one in 9.1 s against 13 s.
constexpr long kSupernodalRows = 200000;

class SparseFactor {
 public:
  using Matrix = Eigen::SparseMatrix<double>;  // column major, int indices
  using Vector = Eigen::VectorXd;
  // How the rows are ordered: minimum degree (AMD), or nested dissection (METIS), whose
  // analysis costs more and whose factorisations cost less; the latter only where the
  // supernodal factorisation is taken, minimum degree elsewhere.
  enum class Ordering { kMinimumDegree, kNestedDissection };
  // Which factorisations a matrix may take. The two forms round differently in the last
  // digits of a solve, so every result that reaches a check's report (a check, --verify)
  // takes the simplicial one at any size, as it always has; a design, whose sizes change
  // with the engine anyway, may take the supernodal one from kSupernodalRows rows on.
  enum class Form { kSimplicial, kSupernodalWhenLarge };

  // True when a matrix of `rows` rows asks for the supernodal form (which a build without
  // it still does not take).
  static bool asksSupernodal(long rows, Form form) {
    return form == Form::kSupernodalWhenLarge && rows >= kSupernodalRows;
  }

  SparseFactor();
  ~SparseFactor();
  SparseFactor(const SparseFactor&) = delete;
  SparseFactor& operator=(const SparseFactor&) = delete;

  // The ordering and the symbolic factorisation of the pattern of `lower` (its lower
  // triangle, compressed), in the form asked for. REQUIRES: lower has at least one row.
  void analyse(const Matrix& lower, Ordering ordering, Form form);
  // The numeric factorisation of `lower` (the pattern analysed); false when it fails (a
  // zero pivot; the supernodal form, a Cholesky one, also refuses a negative one).
  bool factorise(const Matrix& lower);
  // The solution x of M x = rhs for the matrix last factorised.
  Vector solve(const Vector& rhs) const;
  // True when the supernodal factorisation is taken.
  bool supernodal() const;

 private:
  struct Supernodal;  // the build's supernodal form, or none
  // The supernodal form analysed for `lower`, or null when the build has none.
  static Supernodal* makeSupernodal(const Matrix& lower, Ordering ordering);
  static bool factoriseSupernodal(Supernodal& s, const Matrix& lower);
  static Vector solveSupernodal(const Supernodal& s, const Vector& rhs);
  struct DeleteSupernodal {
    void operator()(Supernodal* s) const;
  };

  friend class SinglePrecisionFactor;
  Eigen::SimplicialLDLT<Matrix, Eigen::Lower> simplicial_;
  std::unique_ptr<Supernodal, DeleteSupernodal> supernodal_;
};

// A copy of a simplicial factorisation with the factor's values in single precision (the
// pivots and the solve's arithmetic in double), for a preconditioner: a solve goes through
// two thirds of the memory of the factorisation's own, and in about 40 % less time on a
// town of 10^5 sections; its answer is that of the factorisation to some 1e-7 of it.
class SinglePrecisionFactor {
 public:
  using Vector = SparseFactor::Vector;
  // Copies `factor`, just factorised; false (and empty) for the supernodal form.
  bool copy(const SparseFactor& factor);
  bool empty() const { return diagonal_.empty(); }
  // x = M^-1 rhs for the matrix M of the copied factorisation; work: scratch of the caller
  // (so that threads may share one copy).
  void solve(const Vector& rhs, Vector& work, Vector& x) const;

 private:
  std::vector<int> outer_, inner_, permutation_;
  std::vector<float> values_;
  std::vector<double> diagonal_;
};

}  // namespace netcalc

#endif  // CALC_PRECISE_SPARSE_FACTOR_H_
