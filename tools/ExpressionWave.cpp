/*
 * Checks and compiles the height, dx and dz formulas with muParser, then evaluates them per vertex
 * into the wave's deformation records. `create` validates the constants and compiles one
 * evaluator. `prepareRanges`, run from `updateWave` or `reset`, adds evaluators up to the
 * workspace's worker count and records where each worker's vertex range starts. `Integra` uses a
 * binary search over those starts to pick the owning evaluator. `evaluate` keeps each evaluator's
 * first value that is not finite, and `fault` reports the earliest of them. `Integra` does nothing
 * until `prepareRanges` has run for the mesh's current vertex count.
 */
#include "tools/ExpressionWave.h"

#include <muParser.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/Thread.h"
#include "swcore/surface/WaveSurface.h"

namespace swtool {

namespace {

// Which formula of an evaluator, in record order.
enum FormulaSlot { kHeight = 0, kDx = 1, kDz = 2, kSlots = 3 };
// Indexed by FormulaSlot; these strings become ExpressionProblem::where, so a problem names the
// formula it came from.
constexpr const char* kSlotNames[kSlots] = {"height", "dx", "dz"};

// Empty names are refused; "_a1" passes and "2a" fails on its first character.
bool isIdentifier(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// muParser's assignment operators (=, +=, -=, *=, /=) would let a formula
// write its own inputs; comparisons (==, !=, <=, >=) are fine.
bool assigns(const std::string& formula) {
  // Each '=' is judged by its neighbours: "x<=1" and "a!=b" pass, "a==b" skips the pair, while
  // "x+=1" or "a=b" reports an assignment.
  for (std::size_t i = 0; i < formula.size(); ++i) {
    if (formula[i] != '=') continue;
    const char before = i > 0 ? formula[i - 1] : ' ';
    const char after = i + 1 < formula.size() ? formula[i + 1] : ' ';
    if (after == '=') {
      ++i;  // "==": skip its second '='
      continue;
    }
    if (before == '<' || before == '>' || before == '!') continue;
    return true;
  }
  return false;
}

// Only an unknown name gets a message of its own with its position; the listed codes and every
// other error fall through to muParser's text.
std::string describe(const mu::Parser::exception_type& error) {
  const std::string token = error.GetToken();
  const int position = static_cast<int>(error.GetPos());
  switch (error.GetCode()) {
    case mu::ecUNASSIGNABLE_TOKEN:
      return "unknown name '" + token + "' at position " + std::to_string(position) +
             " (the formula may use x, z, t, its constants and muParser's functions)";
    case mu::ecUNEXPECTED_EOF:
    case mu::ecMISSING_PARENS:
    case mu::ecUNEXPECTED_PARENS:
    default:
      return "does not parse: " + error.GetMsg();
  }
}

}  // namespace

/// One worker's compiled formulas, with the variables they read. The parsers
/// hold the addresses of x, z and t, so an evaluator never moves.
struct ExpressionWave::Evaluator {
  // Indexed by FormulaSlot; `used` stays false for an empty dx or dz, and `evaluate` then leaves
  // that component at 0.
  mu::Parser parsers[kSlots];
  bool used[kSlots] = {false, false, false};
  double x = 0.0;
  double z = 0.0;
  double t = 0.0;
  // First value that was not finite (the lowest vertex of the earliest step).
  bool faulted = false;
  int faultSlot = 0;
  int faultVertex = 0;
  double faultTime = 0.0;
  double faultX = 0.0;
  double faultZ = 0.0;
  double faultValue = 0.0;
};

namespace {

// Compiles one formula into `parser`, reading x, z, t from the given places.
bool compileFormula(mu::Parser& parser, const std::string& formula, const ExpressionFormulas& formulas, double* x,
                    double* z, double* t, std::string& message) {
  if (assigns(formula)) {
    message = "assigns a value ('='); a formula only computes one";
    return false;
  }
  try {
    parser.DefineVar("x", x);
    parser.DefineVar("z", z);
    parser.DefineVar("t", t);
    // Every parser gets every constant, whether its formula uses it or not; `checkConstants` has
    // already refused bad names.
    for (const auto& [name, value] : formulas.constants) parser.DefineConst(name, value);
    parser.SetExpr(formula);
    // The first evaluation builds the byte code that every later one runs.
    const double saved[3] = {*x, *z, *t};
    *x = 0.0;
    *z = 0.0;
    *t = 0.0;
    parser.Eval();
    *x = saved[0];
    *z = saved[1];
    *t = saved[2];
    // "sin(x), cos(z)" parses but gives 2 results, so it is refused.
    if (parser.GetNumResults() != 1) {
      message = "gives " + std::to_string(parser.GetNumResults()) + " values separated by commas; a formula gives one";
      return false;
    }
  } catch (const mu::Parser::exception_type& error) {
    message = describe(error);
    return false;
  }
  return true;
}

bool checkConstants(const ExpressionFormulas& formulas, ExpressionProblem& problem) {
  // A default parser, used only to learn which function and constant names muParser already
  // defines.
  const mu::Parser reference;
  const auto& functions = reference.GetFunDef();
  const auto& builtIn = reference.GetConst();
  for (std::size_t i = 0; i < formulas.constants.size(); ++i) {
    const auto& [name, value] = formulas.constants[i];
    // Set before each test so any failure points at this constant; it is cleared at the end only
    // when every constant passes.
    problem.where = "constants." + name;
    if (!isIdentifier(name)) {
      problem.message = "'" + name + "' is not a name (letters, digits and '_', not starting with a digit)";
      return false;
    }
    if (name == "x" || name == "z" || name == "t" || functions.count(name) != 0 || builtIn.count(name) != 0) {
      problem.message = "'" + name + "' is already taken (x, z, t or a muParser name)";
      return false;
    }
    // A repeated name is reported at its second occurrence, checked against the earlier entries
    // only.
    for (std::size_t j = 0; j < i; ++j)
      if (formulas.constants[j].first == name) {
        problem.message = "'" + name + "' is given twice";
        return false;
      }
    if (!std::isfinite(value)) {
      problem.message = "must be a finite number";
      return false;
    }
  }
  problem = {};
  return true;
}

const std::string& formulaOf(const ExpressionFormulas& formulas, int slot) {
  // Any slot other than kHeight and kDx selects dz.
  return slot == kHeight ? formulas.height : slot == kDx ? formulas.dx : formulas.dz;
}

// A compiled evaluator for the formulas, or null with `problem`.
template <typename Evaluator>
std::unique_ptr<Evaluator> compileEvaluator(const ExpressionFormulas& formulas, ExpressionProblem& problem) {
  auto e = std::make_unique<Evaluator>();
  for (int slot = 0; slot < kSlots; ++slot) {
    const std::string& formula = formulaOf(formulas, slot);
    // Height is never skipped; `create` has already refused an empty one.
    if (slot != kHeight && formula.empty()) continue;
    std::string message;
    if (!compileFormula(e->parsers[slot], formula, formulas, &e->x, &e->z, &e->t, message)) {
      problem = {kSlotNames[slot], message};
      return nullptr;
    }
    e->used[slot] = true;
  }
  return e;
}

}  // namespace

bool checkExpressionFormulas(const ExpressionFormulas& formulas, ExpressionProblem& problem) {
  // Builds a complete wave with one evaluator and discards it.
  return ExpressionWave::create(formulas, problem) != nullptr;
}

std::unique_ptr<ExpressionWave> ExpressionWave::create(const ExpressionFormulas& formulas, ExpressionProblem& problem) {
  if (formulas.height.empty()) {
    problem = {"height", "is required: the vertical displacement in metres, e.g. \"0.5*sin(x - t)\""};
    return nullptr;
  }
  if (!checkConstants(formulas, problem)) return nullptr;
  // Only one evaluator is compiled here, so a bad formula fails `create`; the per-worker copies
  // come later in `prepareRanges`.
  auto first = compileEvaluator<Evaluator>(formulas, problem);
  if (first == nullptr) return nullptr;
  std::unique_ptr<ExpressionWave> wave(new ExpressionWave(formulas));
  wave->evaluators_.push_back(std::move(first));
  problem = {};
  return wave;
}

ExpressionWave::ExpressionWave(ExpressionFormulas formulas) : formulas_(std::move(formulas)) {}

ExpressionWave::~ExpressionWave() = default;

int ExpressionWave::evaluatorCount() const { return static_cast<int>(evaluators_.size()); }

void ExpressionWave::prepareRanges() {
  const vantor::SwWorkspace& workspace = vantor::lookupWorkspace();
  // As the step counts its workers.
  const int workers = workspace.nThreads > 1 ? workspace.nThreads : 1;
  while (static_cast<int>(evaluators_.size()) < workers) {
    ExpressionProblem ignored;
    // The formulas compiled once already; the same text compiles again.
    auto e = compileEvaluator<Evaluator>(formulas_, ignored);
    // If a copy fails to compile, there are fewer evaluators than workers. `rangeVertices_` then
    // becomes -1 and `Integra` ignores every range.
    if (e == nullptr) break;
    evaluators_.push_back(std::move(e));
  }
  // With no surface, every range covers no vertices.
  const int n = surface != nullptr ? surface->mesh.numVrtx : 0;
  rangeFirst_.resize(static_cast<std::size_t>(workers));
  for (int i = 0; i < workers; ++i) {
    int last = 0;
    // Only each range's first vertex is kept; `Integra` gets `last` from its caller.
    vantor::workerRange(n, workers, i, rangeFirst_[static_cast<std::size_t>(i)], last);
  }
  rangeVertices_ = static_cast<int>(evaluators_.size()) >= workers ? n : -1;
}

void ExpressionWave::updateWave() { prepareRanges(); }

void ExpressionWave::reset(bool keepInitial, double time) {
  ScriptedWave::reset(keepInitial, time);
  // Clears every evaluator's fault, so `fault` reports only values found after this reset.
  for (auto& e : evaluators_) e->faulted = false;
  if (surface == nullptr) return;
  prepareRanges();
  // The initial state is computed on the calling thread with the first evaluator, over all
  // vertices.
  evaluate(*evaluators_.front(), time, 0, surface->mesh.numVrtx);
}

void ExpressionWave::executeScript() {
  if (surface == nullptr) return;
  evaluate(*evaluators_.front(), surface->time, 0, surface->mesh.numVrtx);
}

void ExpressionWave::Integra(double time, int first, int last) {
  if (surface == nullptr || rangeVertices_ != surface->mesh.numVrtx || first >= last) return;
  // The worker whose range holds `first`: the last range that starts at or
  // before it (empty ranges start where the next one does).
  const auto owner = std::upper_bound(rangeFirst_.begin(), rangeFirst_.end(), first) - rangeFirst_.begin() - 1;
  if (owner < 0) return;
  evaluate(*evaluators_[static_cast<std::size_t>(owner)], time, first, last);
}

void ExpressionWave::evaluate(Evaluator& e, double time, int first, int last) {
  // Returns early when `clipToMesh` refuses the range; otherwise first and last are used as it
  // leaves them.
  if (!clipToMesh(first, last)) return;
  vantor::sw::VertexDeformation* records = curDeform.data();
  const vantor::sw::VertexSw* vertices = surface->mesh.vertices.data();
  // The parsers read x, z and t through the addresses bound at compile time. Setting these members
  // is therefore how the inputs reach them: t once per range, x and z for each vertex.
  e.t = time;
  try {
    for (int i = first; i < last; ++i) {
      e.x = vertices[i].initPos.x;
      e.z = vertices[i].initPos.z;
      double value[kSlots] = {0.0, 0.0, 0.0};
      for (int slot = 0; slot < kSlots; ++slot) {
        if (!e.used[slot]) continue;
        value[slot] = e.parsers[slot].Eval();
        if (std::isfinite(value[slot])) continue;
        if (!e.faulted) {
          e.faulted = true;
          e.faultSlot = slot;
          e.faultVertex = i;
          e.faultTime = time;
          e.faultX = e.x;
          e.faultZ = e.z;
          e.faultValue = value[slot];
        }
        // A value that is not finite displaces by nothing along that component; the other
        // components keep their values.
        value[slot] = 0.0;
      }
      // Height goes into the vector's middle (y) component, between dx and dz.
      records[i].displacement = vantor::Vector3<double>(value[kDx], value[kHeight], value[kDz]);
    }
  } catch (const mu::Parser::exception_type&) {
    // A compiled formula does not throw; should one, the range keeps what it had.
  }
}

bool ExpressionWave::fault(ExpressionProblem& problem) const {
  // The earliest fault wins: the smallest time first, then the lowest vertex index among faults at
  // the same time.
  const Evaluator* earliest = nullptr;
  for (const auto& e : evaluators_) {
    if (!e->faulted) continue;
    if (earliest == nullptr || e->faultTime < earliest->faultTime ||
        (e->faultTime == earliest->faultTime && e->faultVertex < earliest->faultVertex))
      earliest = e.get();
  }
  if (earliest == nullptr) return false;
  // Fits a message of up to 159 characters; snprintf cuts off anything longer.
  char text[160];
  std::snprintf(text, sizeof text, "gives %g at x = %.6g m, z = %.6g m, t = %.6g s (vertex %d); it must stay finite",
                earliest->faultValue, earliest->faultX, earliest->faultZ, earliest->faultTime, earliest->faultVertex);
  problem = {kSlotNames[earliest->faultSlot], text};
  return true;
}

}  // namespace swtool
