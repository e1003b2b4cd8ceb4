// The tool's expression wave: formulas refused with their place, heights
// against the analytic deep-water sine and the library's Gerstner wave, the
// same bytes whatever the worker count, and values that are not finite.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/surface/Thread.h"
#include "swcore/surface/WaveSurface.h"
#include "swcore/waves/GerstnerWave.h"
#include "tools/ExpressionWave.h"
#include "tools/ToolTestSupport.h"

using swtool::ExpressionFormulas;
using swtool::ExpressionProblem;
using swtool::ExpressionWave;
using vantor::Vector3;

namespace {

// Used only by the analytic checks, where ω = √(g·k) and c = √(g/k). The comparison with the
// Gerstner wave depends on phaseSpeed alone.
constexpr double kG = 9.812865328;  // the system's gravity, m/s²

// Each bad formula set goes to both ExpressionWave::create and checkExpressionFormulas, and both
// must refuse it. create must also name the field: height, dx, dz or constants.<name>.
TEST(ExpressionWave, RefusesFormulasWithTheirPlace) {
  // The formulas are given as {height, dx, dz, constants}. where is the expected problem.where,
  // and says is a fragment the message must contain.
  struct Case {
    const char* why;
    ExpressionFormulas formulas;
    const char* where;
    const char* says;
  };
  // The constant cases set out the naming rules. A name starting with a digit is not a name, and
  // names already used by the variable t, the function sin and the built-in _pi are taken. A
  // repeated name or a NaN value is refused, and each is reported at constants.<name>.
  const Case cases[] = {
      {"no height", {"", "x", "", {}}, "height", "required"},
      {"unbalanced parenthesis", {"sin(x", "", "", {}}, "height", "does not parse"},
      {"unknown variable y", {"0.1*y", "", "", {}}, "height", "unknown name 'y'"},
      {"unknown variable in dx", {"x", "k*x", "", {}}, "dx", "unknown name 'k'"},
      {"unknown function", {"x", "", "noise(x)", {}}, "dz", "unknown name 'noise'"},
      {"assignment", {"x = 3", "", "", {}}, "height", "assigns"},
      {"compound assignment", {"t += 1", "", "", {}}, "height", "assigns"},
      {"two values", {"x, z", "", "", {}}, "height", "2 values"},
      {"constant with a bad name", {"x", "", "", {{"2k", 1.0}}}, "constants.2k", "not a name"},
      {"constant named like a variable", {"x", "", "", {{"t", 1.0}}}, "constants.t", "already taken"},
      {"constant named like a function", {"x", "", "", {{"sin", 1.0}}}, "constants.sin", "already taken"},
      {"constant named like a built-in", {"x", "", "", {{"_pi", 3.0}}}, "constants._pi", "already taken"},
      {"constant given twice", {"x", "", "", {{"A", 1.0}, {"A", 2.0}}}, "constants.A", "twice"},
      {"constant not finite", {"x", "", "", {{"A", NAN}}}, "constants.A", "finite"},
  };
  // The message is matched by substring, so its wording may grow around the fragment without
  // breaking the test.
  for (const Case& c : cases) {
    ExpressionProblem problem;
    // A refusal returns nullptr and fills problem with the field and the reason.
    EXPECT_EQ(ExpressionWave::create(c.formulas, problem), nullptr) << c.why;
    EXPECT_EQ(problem.where, c.where) << c.why;
    EXPECT_NE(problem.message.find(c.says), std::string::npos) << c.why << ": " << problem.message;
    // The check without building must agree with create, so validating a scene refuses the same
    // formulas that building it would.
    EXPECT_FALSE(swtool::checkExpressionFormulas(c.formulas, problem)) << c.why;
  }
  // Comparisons and the conditional are not assignments.
  ExpressionProblem problem;
  // The comparison operators >=, <=, != and == and the conditional ?: all contain or sit near '='.
  // This must still build, showing that only true assignments are refused.
  EXPECT_NE(ExpressionWave::create({"x >= 1 && z <= 2 && t != 0 && x == z ? 1 : 0", "", "", {}}, problem), nullptr)
      << problem.message;
}

// Builds a 6 m × 2 m hexagonal mesh with polygon size 0.2. bound() creates a wave and attaches it
// to that surface, and displacement() reads the wave's current deformation of one vertex.
class ExpressionWaveOnGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second argument is the worker count, as the worker-count test passes its own value
    // there.
    surface.sw_Init(25, 1);
    ASSERT_TRUE(surface.setSurface_IDC_SW_SIZE(vantor::Vector2<double>{6.0, 2.0}));
    ASSERT_TRUE(surface.setPoligonSize(0.2));
    surface.mesh.recalculateHexaMesh();
    // Over 100 vertices, so the comparisons cover many x positions across the wavelength.
    ASSERT_GT(surface.mesh.numVrtx, 100);
  }
  // Tests change the shared workspace's nThreads, and resetting it keeps later tests on one
  // worker.
  void TearDown() override { vantor::lookupWorkspace().nThreads = 1; }

  // Records a failure and returns null when create refuses. Callers ASSERT on the result before
  // using it.
  std::unique_ptr<ExpressionWave> bound(const ExpressionFormulas& formulas) {
    ExpressionProblem problem;
    auto wave = ExpressionWave::create(formulas, problem);
    EXPECT_NE(wave, nullptr) << problem.where << ": " << problem.message;
    if (wave != nullptr) wave->setWaveSurface(&surface);
    return wave;
  }
  int size() const { return surface.mesh.numVrtx; }
  const vantor::sw::VertexSw& vertex(int i) const { return surface.mesh.vertices[static_cast<std::uint32_t>(i)]; }
  static const Vector3<double>& displacement(const vantor::Wave& w, int i) {
    return w.getCurDeform()[static_cast<std::uint32_t>(i)].displacement;
  }

  vantor::WaveSurface surface;
};

TEST_F(ExpressionWaveOnGrid, DeepWaterSineMatchesTheAnalyticWaveAndTheGerstnerWave) {
  // A Gerstner train along +x written as formulas: a circle of radius A in
  // the x–y plane, phase k·x − ω·t. The parameters go through float as the
  // Gerstner wave stores them; ω follows the deep-water dispersion ω² = g·k.
  const float amplitude = 0.2f;
  const float wavelength = 2.5f;
  // k = 2π/λ, so λ = 2.5 m gives k ≈ 2.513 rad/m.
  const double k = 6.283185307179586 / double{wavelength};
  // √(9.8129 / 2.513) ≈ 1.976 m/s, rounded to float as setSpeed takes it.
  const auto phaseSpeed = static_cast<float>(std::sqrt(kG / k));
  // ω is built from the rounded speed, so the formula wave turns at the same rate as the Gerstner
  // wave it is given to.
  const double omega = double{phaseSpeed} * k;
  // The height formula drives y and dx drives x. A, k and w are bound by name as constants.
  auto wave = bound({"A*cos(k*x - w*t)", "-A*sin(k*x - w*t)", "", {{"A", amplitude}, {"k", k}, {"w", omega}}});
  ASSERT_NE(wave, nullptr);
  vantor::GerstnerWave gerstner;
  gerstner.setWaveSurface(&surface);
  // Direction 0 sends the Gerstner train along +x, matching the formulas' phase k·x.
  gerstner.setDirection(0.0f);
  gerstner.setAmplitude(amplitude);
  gerstner.setWavelength(wavelength);
  gerstner.setSpeed(phaseSpeed);

  // Readies the wave for the mesh. The last test shows that Integra before this writes nothing.
  wave->updateWave();
  for (const double t : {0.0, 0.37, 1.9}) {
    // Evaluates the vertices in [0, size()) at time t into the wave's current deformation.
    wave->Integra(t, 0, size());
    gerstner.Integra(t, 0, size());
    for (int i = 0; i < size(); ++i) {
      const double x = vertex(i).initPos.x;
      // The phase uses the exact √(g·k) rather than the float-rounded ω. The gap stays inside 1e-6
      // at these times.
      const double phase = k * x - std::sqrt(kG * k) * t;
      // Against physics: ω from g·k directly (the float speed costs ~1e-7 relative).
      ASSERT_NEAR(displacement(*wave, i).y, amplitude * std::cos(phase), 1e-6) << i << " t=" << t;
      // Against the library's own Gerstner kernel (its sine is not libm's).
      ASSERT_NEAR(displacement(*wave, i).y, displacement(gerstner, i).y, 1e-12) << i;
      // The horizontal circle must also match the library's kernel, not just the height.
      ASSERT_NEAR(displacement(*wave, i).x, displacement(gerstner, i).x, 1e-12) << i;
      ASSERT_EQ(displacement(*wave, i).z, 0.0) << "no dz formula, no z displacement";
    }
  }
  // A crest (phase 0) travels at the phase speed √(g/k): the height at x at
  // time t is the height at x − c·Δt one period fraction earlier.
  const double c = std::sqrt(kG / k);
  // Evaluates at t = 1 s for the crest-travel check.
  wave->Integra(1.0, 0, size());
  const std::vector<double> later = [&] {
    std::vector<double> h;
    for (int i = 0; i < size(); ++i) h.push_back(displacement(*wave, i).y);
    return h;
  }();
  for (int i = 0; i < size(); ++i) {
    const double x = vertex(i).initPos.x;
    // cos(k·x − ω·t) = cos(k·(x − c·t)) because ω = c·k. The crest at x = 0 at t = 0 is therefore
    // near x ≈ 1.976 m at t = 1.
    EXPECT_NEAR(later[static_cast<std::size_t>(i)], amplitude * std::cos(k * (x - c * 1.0)), 1e-6);
  }
}

// Runs one wave with all three formulas on a fresh 3 m × 2 m surface with 1, 2 and 3 workers. It
// compares the final vertex positions byte for byte and checks that each worker got its own
// evaluator.
TEST_F(ExpressionWaveOnGrid, StepsGiveTheSameBytesWhateverTheWorkerCount) {
  const auto run = [&](int workers, int& evaluators) {
    // A surface of its own, so the worker count can be set when it is initialised.
    vantor::WaveSurface s;
    s.sw_Init(25, workers);
    s.setSurface_IDC_SW_SIZE(vantor::Vector2<double>{3.0, 2.0});
    s.setPoligonSize(0.1);
    s.mesh.recalculateHexaMesh();
    ExpressionProblem problem;
    auto wave = ExpressionWave::create(
        {"a*sin(0.7*x + t) * cos(1.3*z - 2*t) + 0.01*x*z", "0.05*cos(x - t)", "0.05*sin(z + t)", {{"a", 0.3}}},
        problem);
    // The released pointer is handed to the surface, so raw is kept to query the evaluator count
    // afterwards.
    ExpressionWave* raw = wave.get();
    s.addWave(wave.release(), vantor::VT_ASSIGN_ID);
    // Resets at t = 0, then steps six frames of 0.04 s each.
    s.sw_Reset(false, 0.0);
    for (int frame = 1; frame <= 6; ++frame) s.sw_SurfaceGo(frame, 0.04);
    // Read before sw_Destroy tears the surface down.
    evaluators = raw->evaluatorCount();
    std::vector<Vector3<double>> state;
    for (const vantor::sw::VertexSw& v : s.mesh.vertices) state.push_back(v.position);
    s.sw_Destroy();
    // Puts the shared worker count back to 1 before the next run.
    vantor::lookupWorkspace().nThreads = 1;
    return state;
  };
  int evaluators = 0;
  const std::vector<Vector3<double>> one = run(1, evaluators);
  EXPECT_EQ(evaluators, 1);
  ASSERT_FALSE(one.empty());
  for (int workers : {2, 3}) {
    const std::vector<Vector3<double>> many = run(workers, evaluators);
    EXPECT_EQ(evaluators, workers) << "one compiled parser per worker";
    ASSERT_EQ(many.size(), one.size());
    // memcmp compares exact bits, so even a last-bit difference from evaluation order would fail.
    EXPECT_EQ(std::memcmp(many.data(), one.data(), one.size() * sizeof(Vector3<double>)), 0) << workers << " workers";
  }
}

TEST_F(ExpressionWaveOnGrid, ValuesThatAreNotFiniteAreReportedAndDisplaceNothing) {
  // Finite at reset (t = 0), then 1/0 at t = 0.08 and a square root of a
  // negative number for x > 1 from then on.
  auto wave = bound({"1/(t - 0.08)", "", "t > 0.05 && x > 1 ? sqrt(-1) : 0", {}});
  ASSERT_NE(wave, nullptr);
  // Reset evaluates at t = 0, where every value is finite.
  wave->reset(false, 0.0);
  ExpressionProblem problem;
  EXPECT_FALSE(wave->fault(problem));
  EXPECT_NEAR(displacement(*wave, 0).y, -12.5, 1e-12);

  wave->updateWave();
  // At t = 0.08 every height is infinite, and dz is NaN where x > 1.
  wave->Integra(0.08, 0, size());
  ASSERT_TRUE(wave->fault(problem));
  // The height formula is checked before dz, and vertex 0 has the lowest index, so that is the
  // place reported.
  EXPECT_EQ(problem.where, "height") << "the first formula of the lowest vertex";
  EXPECT_NE(problem.message.find("t = 0.08 s"), std::string::npos) << problem.message;
  EXPECT_NE(problem.message.find("vertex 0"), std::string::npos) << problem.message;
  for (int i = 0; i < size(); ++i) {
    // A non-finite result leaves the displacement at zero instead of writing inf or NaN.
    ASSERT_EQ(displacement(*wave, i).y, 0.0) << i;
    // z is only checked where x ≤ 1, where dz evaluates to 0.
    if (vertex(i).initPos.x <= 1.0) {
      ASSERT_EQ(displacement(*wave, i).z, 0.0);
    }
  }

  // The place reported does not depend on how the vertices are split.
  auto split = bound({"x > 1 ? sqrt(-1) : 0", "", "", {}});
  ASSERT_NE(split, nullptr);
  std::string reported[2];
  for (int workers : {1, 2}) {
    vantor::lookupWorkspace().nThreads = workers;
    split->reset(false, 0.0);
    split->updateWave();
    // Running the later range first means a report that kept whichever fault arrived first would
    // name a higher vertex with two workers.
    for (int w = workers - 1; w >= 0; --w) {  // the later range first
      int first = 0, last = 0;
      // Gives worker w its half-open slice [first, last) of the size() vertices.
      vantor::workerRange(size(), workers, w, first, last);
      split->Integra(0.5, first, last);
    }
    ASSERT_TRUE(split->fault(problem));
    reported[workers - 1] = problem.message;
  }
  EXPECT_EQ(reported[0], reported[1]);
  split->reset(false, 0.0);
  // The formula fails for x > 1 at any t, so the evaluation at reset already faults.
  EXPECT_TRUE(split->fault(problem)) << "reset evaluates the surface at its time";
}

TEST_F(ExpressionWaveOnGrid, RangesNotReadiedForTheMeshWriteNothing) {
  auto wave = bound({"1 + x", "", "", {}});
  ASSERT_NE(wave, nullptr);
  // No updateWave call yet, so this must leave every height at zero.
  wave->Integra(0.0, 0, size());  // no updateWave yet
  for (int i = 0; i < size(); ++i) ASSERT_EQ(displacement(*wave, i).y, 0.0);
  // Evaluates every vertex without a separate updateWave, giving heights of 1 + x.
  wave->executeScript();  // the whole surface on this thread
  for (int i = 0; i < size(); ++i) ASSERT_EQ(displacement(*wave, i).y, 1.0 + vertex(i).initPos.x);
  EXPECT_EQ(wave->getTypeName(), vantor::VT_String("Scripted"));
}

}  // namespace

// --- The scene kind ---------------------------------------------------------------------

namespace swtool {
namespace {

// run() writes the given waves into a fixed 2 m × 2 m, 3-frame scene with obj output. It then runs
// the tool with the arguments and returns the exit code.
class ExpressionKind : public test::ToolRunTest {
 protected:
  int run(const std::string& waves, const std::string& arguments, std::string* output = nullptr) {
    // waves is spliced raw into the JSON array, so it may hold several objects separated by
    // commas.
    writeScene("sea.json", R"({"frames": 3, "surface": {"size": [2, 2], "polygonSize": 0.25},
        "waves": [)" + waves + R"(], "outputs": {"name": "sea", "formats": ["obj"]}})");
    return swcore(arguments, output);
  }
};

// A bad formula is a scene error: validate exits with 2 and names the JSON path of the field.
TEST_F(ExpressionKind, FormulaProblemsAreSceneErrorsWithTheirPath) {
  struct Case {
    const char* wave;
    const char* path;
    const char* says;
  };
  // The last case has no height at all. Its path is the wave object itself, and its message names
  // the missing field.
  const Case cases[] = {
      {R"j({"kind": "expression", "height": "0.1*sin(x"})j", "$.waves[0].height", "does not parse"},
      {R"j({"kind": "expression", "height": "0.1*y"})j", "$.waves[0].height", "unknown name 'y'"},
      {R"j({"kind": "expression", "height": "x", "dz": "A*z"})j", "$.waves[0].dz", "unknown name 'A'"},
      {R"j({"kind": "expression", "height": "x", "constants": [{"name": "t", "value": 1}]})j", "$.waves[0].constants",
       "already taken"},
      {R"j({"kind": "expression"})j", "$.waves[0]", "height"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(run(c.wave, "validate sea.json", &output), 2) << c.wave << "\n" << output;
    EXPECT_NE(output.find(c.path), std::string::npos) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
}

TEST_F(ExpressionKind, ValueThatIsNotFiniteStopsTheRunWithItsPath) {
  std::string output;
  // Finite at t = 0, infinite at frame 2 (t = 0.08 s).
  EXPECT_EQ(run(R"j({"kind": "expression", "height": "1/(t - 0.08)"})j", "run sea.json --out out --quiet", &output), 1)
      << output;
  EXPECT_NE(output.find("$.waves[0].height"), std::string::npos) << output;
  EXPECT_NE(output.find("t = 0.08 s"), std::string::npos) << output;
  // Not finite at t = 0: refused while the surface is built, before any frame.
  EXPECT_NE(run(R"j({"kind": "expression", "height": "sqrt(x - 10)"})j", "run sea.json --out out0 --quiet", &output), 0);
  EXPECT_NE(output.find("$.waves[0].height"), std::string::npos) << output;
  // The refusal comes before the first frame is written.
  EXPECT_FALSE(std::filesystem::exists(path("out0/sea.0001.obj")));
}

TEST_F(ExpressionKind, RunsGiveTheSameBytesWhateverTheWorkerCount) {
  // The string holds two wave objects, an expression and a Gerstner wave, spliced into the waves
  // array.
  const std::string wave = R"j({"kind": "expression", "height": "a*sin(k*x - t)*cos(z + 2*t)", "dx": "0.02*cos(z - t)",
      "constants": [{"name": "a", "value": 0.15}, {"name": "k", "value": 2.5}]},
      {"kind": "gerstner", "amplitude": 0.05})j";
  std::string output;
  ASSERT_EQ(run(wave, "run sea.json --out one --threads 1 --quiet", &output), 0) << output;
  ASSERT_EQ(run(wave, "run sea.json --out two --threads 2 --quiet", &output), 0) << output;
  // Each of the three obj frames must be identical text between the 1-worker and 2-worker runs.
  for (int f = 1; f <= 3; ++f) {
    const std::string name = "/sea.000" + std::to_string(f) + ".obj";
    const std::string one = test::readText(path("one" + name));
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one, test::readText(path("two" + name))) << name;
  }
}

}  // namespace
}  // namespace swtool
