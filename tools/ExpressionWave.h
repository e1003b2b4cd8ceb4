#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "swcore/waves/ScriptedWave.h"

namespace swtool {

/// The formulas of an expression wave. Each gives a displacement in metres as
/// a function of x and z (the vertex's rest position in the surface's own
/// frame, metres), t (the surface time, seconds) and the named constants, in
/// muParser's syntax (sin, cos, exp, sqrt, ^, ?:, _pi, _e, ...).
struct ExpressionFormulas {
  std::string height;  ///< vertical displacement (along the surface's up axis); required
  std::string dx;      ///< displacement along x; empty: none
  std::string dz;      ///< displacement along z; empty: none
  /// Named values the formulas may use, e.g. {"A", 0.5}; finite, with
  /// identifier names other than x, z, t and muParser's own names.
  std::vector<std::pair<std::string, double>> constants;
};

/// Where a problem lies ("height", "dx", "dz" or "constants.NAME") and what it is.
struct ExpressionProblem {
  std::string where;
  std::string message;
};

/// A scene wave whose displacement is given by formulas, compiled once with
/// muParser and evaluated per vertex.
///
/// The step calls `updateWave` on the host's thread, which readies one
/// compiled evaluator per worker of the coming passes; `Integra` (worker
/// thread, vertices first … last−1) then evaluates its range with the
/// evaluator of the worker that owns it, so no two threads share a parser.
/// Every evaluator holds the same compiled formula, so a vertex's
/// displacement does not depend on which worker computes it or how many
/// there are. Velocities are not written.
///
/// A value that is not finite displaces its vertex by nothing and is kept as
/// the wave's `fault` (the lowest such vertex of the step), for the tool to
/// report with the formula's place in the scene.
class ExpressionWave final : public vantor::ScriptedWave {
 public:
  /// Compiles the formulas. Null, with `problem`, when one does not parse,
  /// names something other than x, z, t, a constant or a muParser function,
  /// assigns, or gives more than one value; or when a constant is refused.
  static std::unique_ptr<ExpressionWave> create(const ExpressionFormulas& formulas, ExpressionProblem& problem);
  ~ExpressionWave() override;
  ExpressionWave(const ExpressionWave&) = delete;
  ExpressionWave& operator=(const ExpressionWave&) = delete;

  /// Host thread, before the worker passes: one evaluator per worker of the
  /// workspace's thread count, and the table of the workers' vertex ranges.
  void updateWave() override;
  /// `Wave::reset`, forgets the fault, then evaluates every vertex at `time` (s).
  void reset(bool keepInitial, double time) override;
  /// Worker thread: evaluates vertices first … last−1 at `time` (s). Does
  /// nothing when the ranges were not readied for the mesh as it stands.
  void Integra(double time, int first, int last) override;
  /// Evaluates every vertex at the surface's time, on the calling thread.
  void executeScript() override;

  /// True, with the place and the value, when a formula gave a value that is
  /// not finite since the last `reset`.
  bool fault(ExpressionProblem& problem) const;
  /// Compiled evaluators held (one per worker seen so far).
  int evaluatorCount() const;
  const ExpressionFormulas& formulas() const { return formulas_; }

 private:
  struct Evaluator;
  explicit ExpressionWave(ExpressionFormulas formulas);
  void prepareRanges();
  void evaluate(Evaluator& e, double time, int first, int last);

  ExpressionFormulas formulas_;
  std::vector<std::unique_ptr<Evaluator>> evaluators_;
  std::vector<int> rangeFirst_;  // first vertex of each worker's range
  int rangeVertices_ = -1;       // vertex count the table was made for
};

/// Compiles the formulas once, to check them; true, or false with `problem`.
bool checkExpressionFormulas(const ExpressionFormulas& formulas, ExpressionProblem& problem);

}  // namespace swtool
