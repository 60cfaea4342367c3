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

  SparseFactor();
  ~SparseFactor();
  SparseFactor(const SparseFactor&) = delete;
  SparseFactor& operator=(const SparseFactor&) = delete;

  // The ordering and the symbolic factorisation of the pattern of `lower` (its lower
  // triangle, compressed). REQUIRES: lower has at least one row.
  void analyse(const Matrix& lower, Ordering ordering);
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

  Eigen::SimplicialLDLT<Matrix, Eigen::Lower> simplicial_;
  std::unique_ptr<Supernodal, DeleteSupernodal> supernodal_;
};

}  // namespace netcalc

#endif  // CALC_PRECISE_SPARSE_FACTOR_H_
