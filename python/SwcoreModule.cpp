// The swcore Python module: a surface described in the scene format, built
// and stepped by the library through the tool's own scene code, so that a
// Python host gets the same bits as `swcore run` for the same scene and seed.
//
// A `Surface` keeps its scene description (the JSON document of the scene
// format). Every change of the description (size, placement, waves, foam,
// bodies) is checked by the scene format's checker and, when it passes,
// rebuilds the library surface from it and rewinds the clock to 0: a
// refused change raises and leaves the surface as it was.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "swcore/bodies/SwBody.h"
#include "swcore/common/Version.h"
#include "swcore/host/VT_Image.h"
#include "swcore/mesh/SWMalla.h"
#include "swcore/surface/WaveSurface.h"
#include "tools/BodyShapes.h"
#include "tools/SceneBodies.h"
#include "tools/SceneFile.h"
#include "tools/SceneSurface.h"

namespace py = pybind11;
using Json = nlohmann::ordered_json;

namespace {

// The file name a body handed over from Python carries in the description;
// it is never opened.
constexpr const char* kGivenMeshFile = "(mesh handed over from Python)";

// Scene-format problems: a TypeError when the first one is a wrong type
// ("expected ..."), a ValueError otherwise. One "path: message" line each.
[[noreturn]] void raiseSceneErrors(const std::vector<swtool::SceneError>& errors, const std::string& prefix = {}) {
  // Each error becomes one line of the message, and the prefix is put before every line, not only
  // the first. loadSceneFile passes the file's path and ": " as the prefix. Two errors, at $.seed
  // and $.surface.size, give a two-line text joined by a single newline.
  std::string text;
  for (const swtool::SceneError& e : errors) {
    if (!text.empty()) text += "\n";
    text += prefix + e.path + ": " + e.message;
  }
  // Only the first error decides the exception class. rfind with position 0 is a prefix test, so a
  // leading "expected a number" makes a TypeError even when later errors are value problems. An
  // empty list gives a ValueError with empty text.
  const bool typeProblem = !errors.empty() && errors.front().message.rfind("expected ", 0) == 0;
  if (typeProblem) throw py::type_error(text);
  throw py::value_error(text);
}

// The bare type name of the value, such as "bytes" for b"x" or "NoneType" for None, used in the
// TypeError messages below.
std::string pythonTypeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

// A Python value as the scene format's JSON: bool, int, float (numpy scalars
// included), str, dict with str keys, and sequences (lists, tuples, arrays).
Json toJson(py::handle value, const std::string& where) {
  // Booleans are tested before integers because a Python bool also passes PyLong_Check. Without
  // this order, True would become the number 1 instead of the JSON literal true.
  if (PyBool_Check(value.ptr())) return Json(value.ptr() == Py_True);
  // Strings are taken before the sequence branch. A str is itself a sequence whose items are
  // one-character strings, which are sequences again, so that branch would never end on them.
  if (py::isinstance<py::str>(value)) return Json(value.cast<std::string>());
  // Each value is converted recursively, with its path grown by the key, so an error inside
  // {"surface": {"size": ...}} is reported at "$.surface.size".
  if (PyDict_Check(value.ptr())) {
    Json object = Json::object();
    for (auto item : py::reinterpret_borrow<py::dict>(value)) {
      // Only str keys are accepted. {1: 2} given as the foam block raises "$.foam: keys must be
      // strings, got int".
      if (!py::isinstance<py::str>(item.first))
        throw py::type_error(where + ": keys must be strings, got " + pythonTypeName(item.first));
      const std::string key = item.first.cast<std::string>();
      object[key] = toJson(item.second, where + "." + key);
    }
    return object;
  }
  // numpy booleans are neither bool nor int.
  if (py::hasattr(value, "dtype") && py::hasattr(value, "item") && py::len(value.attr("shape")) == 0)
    return toJson(value.attr("item")(), where);
  if (PyLong_Check(value.ptr())) {
    // PyLong_AsLongLong returns -1 and sets a Python error on overflow. Because -1 is also a valid
    // value, the error indicator decides. It is cleared before the C++ exception is thrown, so
    // 2**63 raises only this ValueError.
    const long long v = PyLong_AsLongLong(value.ptr());
    if (v == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      throw py::value_error(where + ": the integer is too large");
    }
    return Json(v);
  }
  if (PyFloat_Check(value.ptr())) {
    const double v = PyFloat_AsDouble(value.ptr());
    // NaN and the infinities are refused here because a JSON number cannot hold them.
    if (!std::isfinite(v)) throw py::value_error(where + ": must be a finite number");
    return Json(v);
  }
  // bytes is a sequence but is refused as data. Lists, tuples and numpy arrays of any rank come
  // through this branch: a 2-D array becomes a list of lists, with paths such as
  // "$.surface.size[1]".
  if (PySequence_Check(value.ptr()) && !PyBytes_Check(value.ptr())) {
    Json array = Json::array();
    const py::sequence sequence = py::reinterpret_borrow<py::sequence>(value);
    const std::size_t n = py::len(sequence);
    for (std::size_t i = 0; i < n; ++i) array.push_back(toJson(sequence[i], where + "[" + std::to_string(i) + "]"));
    return array;
  }
  // None, sets and any other object end here as a TypeError.
  throw py::type_error(where + ": expected a number, string, boolean, list or dict, got " + pythonTypeName(value));
}

// The integer test comes before the general number test, so 3 comes back as int 3 and not 3.0. A
// JSON null, and anything not matched, becomes None.
py::object fromJson(const Json& value) {
  if (value.is_boolean()) return py::bool_(value.get<bool>());
  if (value.is_number_integer()) return py::int_(value.get<long long>());
  if (value.is_number()) return py::float_(value.get<double>());
  if (value.is_string()) return py::str(value.get<std::string>());
  if (value.is_array()) {
    py::list list;
    for (const Json& item : value) list.append(fromJson(item));
    return list;
  }
  if (value.is_object()) {
    py::dict dict;
    // The keys come out in document order because Json is nlohmann's ordered_json.
    for (const auto& item : value.items()) dict[py::str(item.key())] = fromJson(item.value());
    return dict;
  }
  return py::none();
}

// Values read with a parameter table into `out` under their scene keys: a
// number as the table types it (int, bool or float), a text as str, a list
// as a list of dicts read with the list's own table.
void addParameters(py::dict& out, const swtool::ParamValues& values, std::span<const swtool::ParamInfo> table) {
  // The first table entry with this key decides the Python type. An Integer entry turns 4.0 into 4
  // (the cast truncates toward zero), and a Boolean entry turns 0.0 into False. A key missing from
  // the table stays a float.
  const auto typed = [&](std::string_view key, double value) -> py::object {
    for (const swtool::ParamInfo& p : table) {
      if (p.key != key) continue;
      if (p.type == swtool::ParamType::Integer) return py::int_(static_cast<long long>(value));
      if (p.type == swtool::ParamType::Boolean) return py::bool_(value != 0.0);
    }
    return py::float_(value);
  };
  // Numbers are written first, then texts, then lists. A key present in more than one of these
  // maps ends up with the value written last.
  for (const auto& [key, value] : values.params) out[py::str(key)] = typed(key, value);
  for (const auto& [key, text] : values.texts) out[py::str(key)] = py::str(text);
  for (const auto& [key, items] : values.lists) {
    // The list's own field table is the fields of the last table entry with the list's key. With
    // no such entry it stays empty, and every number in the list's items comes back as a float.
    std::span<const swtool::ParamInfo> fields;
    for (const swtool::ParamInfo& p : table)
      if (p.key == key) fields = p.fields;
    py::list list;
    for (const swtool::ParamValues& item : items) {
      py::dict d;
      addParameters(d, item, fields);
      list.append(std::move(d));
    }
    out[py::str(key)] = std::move(list);
  }
}

// The per-frame arrays the views look into. Shared with the views, so a view
// stays readable when its surface is rebuilt at another size or destroyed.
struct FrameArrays {
  // Positions and normals hold 3 floats per vertex, uvs 2 per vertex and triangles 3 indices per
  // face. The column counts that the views pass to readOnlyView (3, 3, 2, 3) follow this layout.
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<float> uvs;
  std::vector<std::uint32_t> triangles;
};

// What a view's base object holds: its arrays, and the surface it came from.
struct ViewOwner {
  // The shared pointer keeps the arrays' storage alive after the Surface has replaced its arrays_.
  // The Python object keeps the Surface itself alive for as long as a view exists.
  std::shared_ptr<FrameArrays> arrays;
  py::object surface;
};

template <typename T>
py::array readOnlyView(const std::shared_ptr<FrameArrays>& arrays, const std::vector<T>& data, std::size_t columns,
                       py::object surface) {
  // The owner lives on the heap and is deleted by the capsule's destructor. That runs once numpy
  // drops the view's base, so each view holds its own references to the arrays and to the surface.
  auto* owner = new ViewOwner{arrays, std::move(surface)};
  py::capsule base(owner, [](void* p) { delete static_cast<ViewOwner*>(p); });
  // The zero-column guard avoids dividing by zero. 300 position floats with 3 columns give 100
  // rows; any remainder that does not fill a row is left out of the view.
  const std::size_t rows = columns == 0 ? 0 : data.size() / columns;
  // The strides are in bytes: a row step of columns times sizeof(T), 12 bytes for float positions.
  // Because a base object is given, the array points into the vector's buffer instead of copying
  // it.
  py::array_t<T> view({rows, columns}, {columns * sizeof(T), sizeof(T)}, data.data(), base);
  // Clearing the WRITEABLE flag on the array object makes numpy refuse writes from Python to a
  // buffer that the library rewrites in place.
  py::detail::array_proxy(view.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return view;
}

// Declared ahead so that the body owner and the step in flight can point at a Surface before the
// class is defined.
class Surface;
// The library keeps one body list for the whole process: only one surface
// may hold bodies at a time (another surface's force pass would reach them).
const Surface* gBodyOwner = nullptr;

// The step started by `step_async`, running on its own thread. One at a time
// for the whole process: every call into any surface first waits for it (the
// library's body list is process-wide), so the library is never entered from
// two threads at once. The thread never touches Python objects.
struct StepInFlight {
  // A default-constructed thread is not joinable. finishInFlight uses joinability to tell whether
  // a step is in flight.
  std::thread worker;
  // The Surface whose pending_ the worker fills. It is set before the thread starts and cleared by
  // finishInFlight or by that Surface's destructor.
  Surface* surface = nullptr;
  // Destroying a joinable std::thread calls std::terminate, so a step still running at process
  // exit is waited for here.
  ~StepInFlight() {
    if (worker.joinable()) worker.join();
  }
};
// One instance for the whole process, so at most one async step exists at a time across all
// surfaces.
StepInFlight gInFlight;

class Surface {
 public:
  // Built with no handed meshes. description_ is still null during this first apply, so a failing
  // build has nothing to restore and the exception leaves the constructor.
  explicit Surface(Json description, std::string sceneDir = {}) : sceneDir_(std::move(sceneDir)) {
    apply(std::move(description), {});
  }
  ~Surface() {
    // This surface's own step is joined and its frame dropped without takePending, since the
    // object is going away. Checking this first means finishInFlight below only ever hands a frame
    // to another surface.
    if (gInFlight.surface == this) {
      gInFlight.worker.join();  // its frame is not wanted any more
      gInFlight.surface = nullptr;
    }
    finishInFlight();  // another surface's step: done before this one's bodies go
    release();
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Every accessor settles first. A finished async step's frame is taken in, and any failure it
  // left on this surface is raised before the value is returned.
  const Json& description() const {
    settle();
    return description_;
  }
  const swtool::Scene& scene() const {
    settle();
    return scene_;
  }
  int frame() const {
    settle();
    return frame_;
  }
  // These go through built(), which settles and then raises when the surface has no library
  // surface.
  double time() const { return built().time(); }
  std::uint32_t vertexCount() const { return built().vertexCount(); }
  std::uint32_t faceCount() const { return built().faceCount(); }
  // built() is called only for its settle and its check; its result is not used.
  const std::shared_ptr<FrameArrays>& arrays() const {
    built();
    return arrays_;
  }
  swtool::SceneSurface& sceneSurface() { return built(); }

  /// Checks `candidate` with the scene format; when it passes, rebuilds
  /// from it (clock at 0). Raises and keeps everything as it was otherwise.
  void apply(Json candidate, std::map<std::string, swtool::BodyMesh> meshes) {
    // Settling first makes sure no worker thread is stepping surface_ while this call releases and
    // rebuilds it.
    settle();
    std::vector<swtool::SceneError> errors;
    // The candidate is dumped to text and checked by the same parser that scene files go through.
    // Parser errors raise before any state changes.
    std::optional<swtool::Scene> parsed = swtool::parseScene(candidate.dump(), errors);
    if (!parsed) raiseSceneErrors(errors);
    // Another Surface holding bodies blocks this change. This surface may keep, or take over, the
    // body list only when nobody else owns it.
    if (!parsed->bodies.empty() && gBodyOwner != nullptr && gBodyOwner != this)
      throw py::value_error(
          "$.bodies: another Surface already holds bodies; the library keeps one body list per process, so "
          "bodies float on one surface at a time (remove the other surface's bodies first)");
    swtool::Scene scene = std::move(*parsed);
    // Paths are resolved on the parsed copy only; description_ keeps them as written.
    resolvePaths(scene);
    // A body carrying the marker file must have a handed mesh under its name; otherwise it raises
    // now, while the old surface still stands. An example is a description edited to copy such a
    // body without passing arrays.
    for (const swtool::BodySettings& b : scene.bodies)
      if (b.shape == swtool::BodyShape::Mesh && b.file == kGivenMeshFile && meshes.count(b.name) == 0)
        throw py::value_error("$.bodies: body '" + b.name + "' names no file and was not handed a mesh");

    // The library's body list is process-wide: the old bodies and surface go
    // before the new ones are made, and come back if the new ones fail.
    std::string problem;
    // On failure the partial build is released, and the previous scene_ and meshes_ are built
    // again, so the surface goes on as before the refused change. On the first apply, from the
    // constructor, description_ is null and nothing is restored.
    release();
    if (!build(scene, meshes, problem)) {
      release();
      std::string ignored;
      if (!description_.is_null()) build(scene_, meshes_, ignored);
      throw py::value_error(problem);
    }
    // Replaced only after a successful build, so description_, scene_ and meshes_ together
    // describe the last build that passed.
    description_ = std::move(candidate);
    scene_ = std::move(scene);
    meshes_ = std::move(meshes);
  }

  // The library surface; a surface whose rebuild failed has none and raises.
  swtool::SceneSurface& built() const {
    // Settling comes first, so a stored failure of an async step is raised before the
    // missing-surface error.
    settle();
    if (!surface_) throw py::value_error("the surface could not be rebuilt; change its description or reset() it");
    return *surface_;
  }

  // A new build from the stored scene and meshes: build sets frame_ back to 0 and makes the bodies
  // anew at their described places.
  void reset() {
    settle();
    release();
    std::string problem;
    if (!build(scene_, meshes_, problem)) throw py::value_error(problem);
  }

  void step(int count) {
    built();
    // A count of 0 steps nothing but still re-reads the current frame into the arrays.
    if (count < 0) throw py::value_error("count: must be at least 0 (got " + std::to_string(count) + ")");
    // At 25 frames per second dt is 0.04 s. The bodies advance to frame_ * dt, so frame 3 is at
    // 0.12 s.
    const double dt = 1.0 / scene_.surface.frameRate;
    for (int i = 0; i < count; ++i) {
      // Here the limit is checked frame by frame, unlike stepAsync. A call that would pass it
      // steps up to kMaxFrame and then raises before the refresh below.
      if (frame_ >= swtool::kMaxFrame)
        throw py::value_error("the surface is at frame " + std::to_string(frame_) + ", the last one a run may reach");
      ++frame_;
      // Surface first, then bodies, for each frame, the order the module's documentation gives for
      // `swcore run`.
      surface_->step(frame_);
      bodies_.advance(frame_ * dt, dt);
    }
    // Only the last frame is read. It goes into the arrays in place, and refresh raises when that
    // frame is not finite.
    refresh();
  }

  /// Starts `count` steps on a thread of their own and returns at once; the
  /// next call into any surface waits for them and brings their frame into
  /// the arrays (views see it then, not before). Refused as a whole when the
  /// steps would pass the last frame a run may reach.
  void stepAsync(int count) {
    built();
    if (count < 0) throw py::value_error("count: must be at least 0 (got " + std::to_string(count) + ")");
    // Written as a subtraction so that a huge count cannot overflow frame_ + count. frame_ never
    // exceeds kMaxFrame, so the right-hand side is never negative.
    if (count > swtool::kMaxFrame - frame_)
      throw py::value_error("the surface is at frame " + std::to_string(frame_) + "; " + std::to_string(count) +
                            " more steps would pass frame " + std::to_string(swtool::kMaxFrame) +
                            ", the last one a run may reach");
    const double dt = 1.0 / scene_.surface.frameRate;
    // Reset so that buffers or an error from an earlier async step cannot leak into this one;
    // finite starts true again.
    pending_ = Pending{};
    // built() above has already joined any earlier worker, so the thread assigned here replaces a
    // non-joinable one. Assigning to a joinable std::thread would call std::terminate.
    gInFlight.surface = this;
    // The worker updates frame_, surface_ and the bodies through this. Every other entry point
    // joins it first, which orders those writes before any read from Python.
    gInFlight.worker = std::thread([this, count, dt] {
      try {
        for (int i = 0; i < count; ++i) {
          ++frame_;
          surface_->step(frame_);
          bodies_.advance(frame_ * dt, dt);
        }
        // The final frame goes into pending_ and not into arrays_, so views keep the previous
        // frame until takePending copies it after the join.
        pending_.finite = surface_->readFrame(pending_.positions, pending_.normals);
        if (!pending_.finite) pending_.error = surface_->error();
      } catch (const std::exception& e) {
        pending_.finite = false;
        pending_.error = e.what();
      } catch (...) {
        pending_.finite = false;
        pending_.error = "the step failed";
      }
    });
  }

  /// Waits for a step started by `stepAsync` (of any surface); raises here
  /// what the steps of this surface raised.
  void settle() const {
    // Any surface's worker is joined. Only a failure stored on this surface is raised, and it is
    // moved out and cleared first, so it raises once. failure_ is mutable so that this const
    // method can clear it.
    finishInFlight();
    if (!failure_.empty()) {
      const std::string message = std::move(failure_);
      failure_.clear();
      throw py::value_error(message);
    }
  }

  const std::map<std::string, swtool::BodyMesh>& meshes() const {
    settle();
    return meshes_;
  }
  // A linear search over the built bodies. It returns the first body with the name, or nullptr.
  swtool::SceneBody* findBody(const std::string& name) {
    settle();
    for (auto& b : bodies_.bodies())
      if (b->settings().name == name) return b.get();
    return nullptr;
  }

 private:
  void resolvePaths(swtool::Scene& scene) const {
    // Relative files are found beside the scene file, as the tool finds them.
    std::string& depthMap = scene.foam.depthMap;
    // Only the foam depth map is resolved here. An absolute path, or a surface with no scene
    // folder (built from Python or from_json), leaves the path as given.
    if (!sceneDir_.empty() && !depthMap.empty() && std::filesystem::path(depthMap).is_relative())
      depthMap = (std::filesystem::path(sceneDir_) / depthMap).string();
  }

  bool build(const swtool::Scene& scene, const std::map<std::string, swtool::BodyMesh>& meshes,
             std::string& problem) {
    // Each build makes a new SceneSurface; its error text becomes the problem when it fails.
    surface_ = std::make_unique<swtool::SceneSurface>();
    if (!surface_->build(scene)) {
      problem = surface_->error();
      return false;
    }
    // As SceneBodies::build, with the meshes handed over from Python.
    if (!bodies_.build({}, surface_->library(), sceneDir_, problem)) return false;
    for (const swtool::BodySettings& s : scene.bodies) {
      auto body = std::make_unique<swtool::SceneBody>();
      const auto given = meshes.find(s.name);
      // The handed mesh is used only for a mesh-shaped body carrying the marker file that has an
      // entry in the map. Every other body gets nullptr and is built from its own file or
      // primitive.
      const swtool::BodyMesh* mesh =
          (s.shape == swtool::BodyShape::Mesh && s.file == kGivenMeshFile && given != meshes.end()) ? &given->second
                                                                                                    : nullptr;
      // A failing body returns false while the earlier bodies are still in the list; apply's
      // release() then clears them.
      if (!body->build(s, surface_->library(), sceneDir_, problem, mesh)) return false;
      bodies_.bodies().push_back(std::move(body));
    }
    // Ownership is taken only when bodies exist, and release() gives it back.
    if (!scene.bodies.empty()) gBodyOwner = this;
    frame_ = 0;
    // Views stay on the same arrays while the vertex count stays.
    const std::size_t n = surface_->vertexCount();
    swtool::FrameBuffers rest;
    surface_->readRestPose(rest);
    // The arrays are kept while both the vertex count and the triangle index count stay the same.
    // Changing only the waves keeps them, so existing views show the new frames. Resizing the
    // surface allocates new arrays, and older views keep the old ones.
    if (!arrays_ || arrays_->positions.size() != 3 * n || arrays_->triangles.size() != rest.triangles.size()) {
      arrays_ = std::make_shared<FrameArrays>();
      arrays_->positions.resize(3 * n);
      arrays_->normals.resize(3 * n);
      arrays_->uvs.resize(rest.uvs.size());
      arrays_->triangles.resize(rest.triangles.size());
    }
    // UVs and triangles are copied on every build, into reused arrays as well as new ones.
    std::copy(rest.uvs.begin(), rest.uvs.end(), arrays_->uvs.begin());
    std::copy(rest.triangles.begin(), rest.triangles.end(), arrays_->triangles.begin());
    // Fills the arrays with frame 0 of the new build.
    refresh();
    return true;
  }

  void refresh() {
    // Sized for this build already, so filled in place: views of the arrays see the new frame.
    const bool finite = surface_->readFrame(arrays_->positions, arrays_->normals);
    if (!finite) throw py::value_error("frame " + std::to_string(frame_) + ": " + surface_->error());
  }

  // Waits for the step in flight, if any, and hands its frame to its surface.
  static void finishInFlight() {
    // Returns at once with no step in flight. gInFlight is cleared before the frame is handed
    // over, so later calls see nothing pending. The owner is null when a destructor already took
    // it.
    if (!gInFlight.worker.joinable()) return;
    gInFlight.worker.join();
    Surface* owner = gInFlight.surface;
    gInFlight.surface = nullptr;
    if (owner != nullptr) owner->takePending();
  }

  // The frame a finished `stepAsync` read, into the arrays in place.
  void takePending() {
    // The failure is kept with frame_, the frame the worker had reached, for example "frame 12:
    // ...". It is raised by this surface's next settle, and the arrays keep the frame from before
    // the step.
    if (!pending_.finite) {
      failure_ = "frame " + std::to_string(frame_) + ": " + pending_.error;
      return;
    }
    // Copied into the existing arrays rather than swapped, so views that point at them see the new
    // frame.
    std::copy(pending_.positions.begin(), pending_.positions.end(), arrays_->positions.begin());
    std::copy(pending_.normals.begin(), pending_.normals.end(), arrays_->normals.begin());
  }

  void release() {
    bodies_.bodies().clear();  // before the surface they float on
    surface_.reset();
    // Ownership is given up only by the owner itself, so another surface's release leaves it
    // alone.
    if (gBodyOwner == this) gBodyOwner = nullptr;
  }

  // Null until the first build succeeds; apply tests this to decide whether there is an old
  // surface to restore.
  Json description_;
  // Empty unless the surface was loaded from a scene file. It is the folder that relative body
  // files and the depth map are resolved against.
  std::string sceneDir_;
  swtool::Scene scene_;
  // Handed-over body meshes keyed by body name; they are passed to every rebuild, so each change
  // of the description keeps them.
  std::map<std::string, swtool::BodyMesh> meshes_;
  std::unique_ptr<swtool::SceneSurface> surface_;
  swtool::SceneBodies bodies_;
  std::shared_ptr<FrameArrays> arrays_;
  int frame_ = 0;
  // What the thread of `stepAsync` read, and a failure not raised yet.
  struct Pending {
    std::vector<float> positions, normals;
    bool finite = true;
    std::string error;
  };
  Pending pending_;
  // Set from the worker's result by takePending and raised once by settle; mutable because settle
  // is const.
  mutable std::string failure_;
};

// --- Helpers of the Python interface -------------------------------------------------------

Json defaultDescription() {
  // The smallest description: version 1, seed 1, an empty surface block and no waves. The
  // constructor overwrites the seed and merges its keyword arguments into "surface".
  return Json{{"version", 1}, {"seed", 1}, {"surface", Json::object()}, {"waves", Json::array()}};
}

// Index in the description's waves of the wave built under `name`, or -1.
int waveIndex(Surface& s, const std::string& name) {
  // The position of the name in the built wave list is used as the index into $.waves and into
  // scene().waves.
  const auto& built = s.sceneSurface().waves();
  for (std::size_t i = 0; i < built.size(); ++i)
    if (built[i].first == name) return static_cast<int>(i);
  return -1;
}

// The first body whose "name" equals the name; -1 when there is no "bodies" key or no match.
int bodyIndex(const Json& description, const std::string& name) {
  if (!description.contains("bodies")) return -1;
  const Json& bodies = description["bodies"];
  for (std::size_t i = 0; i < bodies.size(); ++i)
    if (bodies[i].contains("name") && bodies[i]["name"] == name) return static_cast<int>(i);
  return -1;
}

[[noreturn]] void noSuchWave(const std::string& name) { throw py::value_error("no wave is named '" + name + "'"); }

// Each keyword overwrites the key of the same name, and its error path names it, for example
// "$.waves[2].amplitude".
void mergeKeys(Json& object, const py::kwargs& keys, const std::string& where) {
  for (auto item : keys) {
    const std::string key = item.first.cast<std::string>();
    object[key] = toJson(item.second, where + "." + key);
  }
}

// A closed triangle mesh from array-likes: float (N, 3) vertices and integer (M, 3) triangles.
swtool::BodyMesh meshFromArrays(py::handle vertices, py::handle triangles, const std::string& where) {
  // Vertices are force-cast, so any numeric array-like becomes float64. When ensure cannot
  // convert, it raises, which is caught here, leaving v empty and giving the TypeError below.
  py::array_t<double, py::array::c_style | py::array::forcecast> v;
  py::array_t<std::int64_t, py::array::c_style> t;
  try {
    v = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(vertices);
  } catch (const py::error_already_set&) {
  }
  if (!v) throw py::type_error(where + ".vertices: expected an (N, 3) array of numbers, got " + pythonTypeName(vertices));
  py::array tri = py::array::ensure(triangles);
  // A non-empty triangle array must already have a signed or unsigned integer dtype, so float
  // indices are refused rather than truncated. An empty array passes this check and fails the
  // shape check below.
  if (!tri || (tri.size() > 0 && tri.dtype().kind() != 'i' && tri.dtype().kind() != 'u'))
    throw py::type_error(where + ".triangles: expected an (M, 3) array of integers, got " +
                         pythonTypeName(triangles));
  t = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(tri);
  if (v.ndim() != 2 || v.shape(1) != 3 || v.shape(0) < 3)
    throw py::value_error(where + ".vertices: expected an (N, 3) array with N >= 3");
  if (t.ndim() != 2 || t.shape(1) != 3 || t.shape(0) < 1)
    throw py::value_error(where + ".triangles: expected an (M, 3) array with M >= 1");
  // 1 << 24 is 16777216, the count named in the message.
  if (v.shape(0) > (1 << 24) || t.shape(0) > (1 << 24))
    throw py::value_error(where + ": at most 16777216 vertices and triangles");
  swtool::BodyMesh mesh;
  const auto n = static_cast<std::size_t>(v.shape(0));
  mesh.positions.resize(3 * n);
  const double* vp = v.data();
  for (std::size_t i = 0; i < 3 * n; ++i) {
    // Every coordinate must be finite and within 1e9 in absolute value. i / 3 names the vertex, so
    // a bad value at i = 7 is reported at vertices[2].
    if (!std::isfinite(vp[i]) || std::fabs(vp[i]) > 1e9)
      throw py::value_error(where + ".vertices[" + std::to_string(i / 3) + "]: must be finite (and within 1e9 m)");
    mesh.positions[i] = static_cast<float>(vp[i]);
  }
  const auto m = static_cast<std::size_t>(t.shape(0));
  mesh.triangles.resize(3 * m);
  const std::int64_t* tp = t.data();
  for (std::size_t i = 0; i < 3 * m; ++i) {
    // Each index must lie in [0, n); with 4 vertices an index of 4 or -1 is refused and reported
    // with its triangle row.
    if (tp[i] < 0 || static_cast<std::uint64_t>(tp[i]) >= n)
      throw py::value_error(where + ".triangles[" + std::to_string(i / 3) + "]: index " + std::to_string(tp[i]) +
                            " is outside the " + std::to_string(n) + " vertices");
    mesh.triangles[i] = static_cast<std::uint32_t>(tp[i]);
  }
  return mesh;
}

// A new float64 array of length 3, so the caller gets a copy.
py::array vec3(const swtool::Vec3& v) {
  py::array_t<double> a(3);
  a.mutable_at(0) = v.x;
  a.mutable_at(1) = v.y;
  a.mutable_at(2) = v.z;
  return a;
}

// Goes through toJson, so tuples, lists and numpy arrays all work. nlohmann does not count a
// boolean as a number, so (True, 0, 0) is refused. (0, 90, 0) gives {0.0, 90.0, 0.0}.
std::array<double, 3> triple(py::handle value, const std::string& where) {
  const Json j = toJson(value, where);
  if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
    throw py::type_error(where + ": expected an array of three numbers [x, y, z]");
  return {j[0].get<double>(), j[1].get<double>(), j[2].get<double>()};
}

// A body of a surface, found by name on every call (the surface may have been rebuilt).
struct Body {
  // A Python reference, so a Body keeps its Surface alive. The body is looked up by name on every
  // call because a rebuild makes new SceneBody objects.
  py::object surface;
  std::string name;

  // findBody settles, so reading a property waits for an async step and raises its failure.
  swtool::SceneBody& get() const {
    swtool::SceneBody* b = surface.cast<Surface&>().findBody(name);
    if (b == nullptr) throw py::value_error("the surface has no body named '" + name + "' any more");
    return *b;
  }
};

// loadScene checks the file and reports its errors with the path as prefix. Then the raw text is
// read again and parsed as the stored description, so relative paths stay as written, and the
// folder is passed on so they are resolved beside the file.
std::shared_ptr<Surface> loadSceneFile(const std::string& path) {
  std::vector<swtool::SceneError> errors;
  std::optional<swtool::LoadedScene> loaded = swtool::loadScene(path, errors);
  if (!loaded) raiseSceneErrors(errors, path + ": ");
  // Kept as the file has it: paths in it are relative to its folder.
  std::string text;
  {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw py::value_error(path + ": $: cannot open the scene file");
    char block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof(block), file)) > 0) text.append(block, got);
    std::fclose(file);
  }
  // For a bare file name such as "scene.json" the parent path is empty, so relative paths are not
  // joined to any folder.
  const std::string dir = std::filesystem::path(path).parent_path().string();
  return std::make_shared<Surface>(Json::parse(text), dir);
}

}  // namespace

PYBIND11_MODULE(swcore, m) {
  m.doc() =
      "SWCore wave surfaces from Python.\n\n"
      "A Surface holds a scene description in the scene format (docs/scene-format.md) and the library surface\n"
      "built from it. Changing the description (size, placement, waves, foam, bodies) rebuilds the surface and\n"
      "rewinds it to frame 0; step() advances it one frame (1/frameRate s) at a time, exactly as `swcore run`\n"
      "does, so the same scene and seed give the same bits.\n\n"
      "Arrays: `positions`, `normals`, `uvs` and `triangles` are read-only views of the surface's frame\n"
      "arrays: every step rewrites them in place, so a view always shows the current frame (copy() one to keep\n"
      "a frame). A view keeps its surface alive. After a rebuild that changes the vertex count, an older view\n"
      "keeps the last frame of the old build: ask again. `velocities`, `rest_positions`, `foam()` and every\n"
      "body value are copies.";
  // The library's version string, exposed to Python as swcore.__version__.
  m.attr("__version__") = vantor::swcoreVersion();

  py::class_<Body>(m, "Body", "A floating body of a Surface (see Surface.add_body).")
      .def_property_readonly("name", [](const Body& b) { return b.name; })
      .def_property_readonly(
          "force", [](const Body& b) { return vec3(b.get().state().force); },
          "Pressure and drag on the body after the last step, N (gravity not included). Copy.")
      .def_property_readonly(
          "torque", [](const Body& b) { return vec3(b.get().state().torque); },
          "Right-handed torque about the centre of gravity after the last step, N·m. Copy.")
      .def_property_readonly(
          "position", [](const Body& b) { return vec3(b.get().state().position); },
          "Centre of gravity, m. Copy.")
      .def_property_readonly(
          "rotation",
          [](const Body& b) {
            const swtool::Quat q = b.get().state().rotation;
            return py::make_tuple(q.w, q.x, q.y, q.z);
          },
          "Orientation as a unit quaternion (w, x, y, z), body frame to scene frame.")
      .def_property_readonly(
          "origin",
          [](const Body& b) {
            swtool::SceneBody& body = b.get();
            const swtool::BodyState state = body.state();
            // The origin is the centre of gravity minus the rotated local centre of gravity. With
            // no rotation, a centre at (0, 1, 0) and a local centre at (0, 0.5, 0) give (0, 0.5,
            // 0).
            return vec3(state.position - state.rotation.rotate(body.localCg()));
          },
          "The body's origin (where its mesh's own (0, 0, 0) is now), m. Copy.")
      .def_property_readonly("mass", [](const Body& b) { return b.get().state().mass; }, "kg")
      .def_property_readonly(
          "submerged_volume", [](const Body& b) { return b.get().state().submergedVolume; },
          "The vertical pressure load over rho·g, m³.")
      .def_property_readonly(
          "floating_line",
          [](const Body& b) {
            const SwBody* body = b.get().body();
            const auto& line = body->floatLine;
            // One row per waterline segment: [i, 0] holds its first end p1 and [i, 1] its second
            // end p2.
            py::array_t<float> out({static_cast<std::size_t>(line.size()), std::size_t{2}, std::size_t{3}});
            auto w = out.mutable_unchecked<3>();
            for (std::uint32_t i = 0; i < line.size(); ++i)
              for (int k = 0; k < 3; ++k) {
                w(i, 0, k) = line[i].p1[k];
                w(i, 1, k) = line[i].p2[k];
              }
            return out;
          },
          "The waterline after the last step: (K, 2, 3) float32 segment ends, scene frame. Copy.")
      .def_property_readonly(
          "vertices",
          [](const Body& b) {
            const swtool::MeshArrays mesh = b.get().frameMesh();
            // The rows are the number of floats over 3, one per vertex; the values are copied, not
            // shared.
            py::array_t<float> out({mesh.positions.size() / 3, std::size_t{3}});
            std::copy(mesh.positions.begin(), mesh.positions.end(), out.mutable_data());
            return out;
          },
          "The body's vertices now, scene frame: (N, 3) float32. Copy.")
      .def(
          "move",
          [](const Body& b, py::handle position, py::handle rotation) {
            // triple reports its errors at "position" or "rotation". moveTo returning false means
            // the body follows its keys, and the call raises.
            if (!b.get().moveTo(triple(position, "position"), triple(rotation, "rotation")))
              throw py::value_error("body '" + b.name + "' follows its keys and cannot be moved");
          },
          py::arg("position"), py::arg("rotation") = py::make_tuple(0.0, 0.0, 0.0),
          "Puts the body's origin at `position` (m) turned by `rotation` (degrees about x, then y, then z), at "
          "rest. A held body stays there; a free one floats on from there. reset() puts it back where the "
          "description has it.");

  py::class_<Surface, std::shared_ptr<Surface>>(m, "Surface", "A wave surface (see the module's documentation).")
      .def(py::init([](py::handle seed, py::kwargs surface) {
             Json description = defaultDescription();
             description["seed"] = toJson(seed, "$.seed");
             mergeKeys(description["surface"], surface, "$.surface");
             return std::make_shared<Surface>(std::move(description));
           }),
           py::arg("seed") = 1,
           "A surface with no waves. Keyword arguments are the scene format's surface keys: size=[x, z], "
           "polygonSize, position=[x, y, z], angles=[x, y, z], axis, frameRate, workers.")
      .def_static(
          "from_json",
          [](const std::string& text) {
            std::vector<swtool::SceneError> errors;
            // Checked first so that bad text raises the module's TypeError or ValueError;
            // Json::parse would otherwise throw its own parse error. The constructor's apply
            // checks the text a second time.
            if (!swtool::parseScene(text, errors)) raiseSceneErrors(errors);
            return std::make_shared<Surface>(Json::parse(text));
          },
          py::arg("text"), "A surface from the text of a scene file.")
      .def("to_json", [](const Surface& s) { return s.description().dump(2); },
           "The scene description, as a scene file holds it.")
      .def_property_readonly("description", [](const Surface& s) { return fromJson(s.description()); },
                             "The scene description as Python values (a copy).")
      .def(
          "set_surface",
          [](Surface& s, py::kwargs keys) {
            // Every setter follows the same pattern. It copies the description, changes the copy
            // and applies it with the current meshes, so handed-over meshes survive the rebuild
            // and a refused change leaves the surface untouched.
            Json d = s.description();
            mergeKeys(d["surface"], keys, "$.surface");
            s.apply(std::move(d), s.meshes());
          },
          "Changes surface keys of the scene format (size, polygonSize, position, angles, axis, frameRate, "
          "workers); rebuilds.")
      .def(
          "set_size",
          [](Surface& s, py::handle x, py::handle z, py::handle polygonSize) {
            Json d = s.description();
            // size is replaced by a two-element array; the polygon size is kept unless a value is
            // passed.
            d["surface"]["size"] = Json::array({toJson(x, "$.surface.size[0]"), toJson(z, "$.surface.size[1]")});
            if (!polygonSize.is_none()) d["surface"]["polygonSize"] = toJson(polygonSize, "$.surface.polygonSize");
            s.apply(std::move(d), s.meshes());
          },
          py::arg("x"), py::arg("z"), py::arg("polygon_size") = py::none(),
          "Sizes the surface: x by z metres, triangles of side polygon_size (kept when not given); rebuilds.")
      .def(
          "place",
          [](Surface& s, py::handle position, py::handle angles) {
            Json d = s.description();
            if (!position.is_none()) d["surface"]["position"] = toJson(position, "$.surface.position");
            if (!angles.is_none()) d["surface"]["angles"] = toJson(angles, "$.surface.angles");
            s.apply(std::move(d), s.meshes());
          },
          py::arg("position") = py::none(), py::arg("angles") = py::none(),
          "Places the surface: position [x, y, z] m, angles [x, y, z] degrees; rebuilds.")
      .def(
          "set_foam",
          [](Surface& s, py::handle foam) {
            Json d = s.description();
            // None removes the whole foam block, which turns the layer off.
            if (foam.is_none())
              d.erase("foam");
            else
              d["foam"] = toJson(foam, "$.foam");
            s.apply(std::move(d), s.meshes());
          },
          py::arg("foam"),
          "Turns the foam layer on with the scene format's foam block (a dict; {} for the defaults), or off "
          "with None; rebuilds.")
      .def(
          "add_wave",
          [](Surface& s, const std::string& kind, py::kwargs keys) {
            Json d = s.description();
            Json wave = Json::object();
            wave["kind"] = kind;
            // The path uses the index the new wave will get, which is the current length of
            // $.waves.
            const std::string where = "$.waves[" + std::to_string(d["waves"].size()) + "]";
            mergeKeys(wave, keys, where);
            d["waves"].push_back(std::move(wave));
            s.apply(std::move(d), s.meshes());
            // After a successful apply, the new wave is the last one in the built list, and its
            // name is read from there.
            return s.sceneSurface().waves().back().first;
          },
          py::arg("kind"),
          "Adds a wave of `kind` (spectrum, gerstner, fractal, ocean, ...) with the scene format's keys (name, "
          "weight, active and the kind's parameters); returns its name. Rebuilds.")
      .def(
          "find_wave",
          [](Surface& s, const std::string& name) -> py::object {
            const int i = waveIndex(s, name);
            if (i < 0) return py::none();
            const swtool::WaveSettings& w = s.scene().waves[static_cast<std::size_t>(i)];
            py::dict out;
            out["kind"] = w.kind;
            out["name"] = name;
            out["weight"] = w.weight;
            out["active"] = w.active;
            const swtool::WaveKindInfo* info = swtool::findWaveKind(w.kind);
            // A kind with no table gives an empty one, so every number of that wave comes back as
            // a float.
            const std::span<const swtool::ParamInfo> table =
                info != nullptr ? info->params : std::span<const swtool::ParamInfo>{};
            addParameters(out, w, table);
            return out;
          },
          py::arg("name"),
          "The wave's kind, name, weight, active and every parameter (defaults filled in): numbers, texts (a "
          "formula, a folder) and lists (control points) under their scene keys; or None.")
      .def(
          "set_wave",
          [](Surface& s, const std::string& name, py::kwargs keys) {
            const int i = waveIndex(s, name);
            if (i < 0) noSuchWave(name);
            Json d = s.description();
            // Keys are merged into the wave's own entry, so any key not passed keeps its value.
            mergeKeys(d["waves"][static_cast<std::size_t>(i)], keys, "$.waves[" + std::to_string(i) + "]");
            s.apply(std::move(d), s.meshes());
          },
          py::arg("name"), "Changes keys of a wave (scene format names); rebuilds.")
      .def(
          "remove_wave",
          [](Surface& s, const std::string& name) {
            const int i = waveIndex(s, name);
            if (i < 0) noSuchWave(name);
            Json d = s.description();
            d["waves"].erase(static_cast<std::size_t>(i));
            s.apply(std::move(d), s.meshes());
          },
          py::arg("name"), "Removes a wave; rebuilds.")
      .def_property_readonly(
          "waves",
          [](Surface& s) {
            py::list out;
            for (const auto& [name, kind] : s.sceneSurface().waves()) out.append(py::make_tuple(name, kind));
            return out;
          },
          "(name, kind) of every wave, in order.")
      .def(
          "add_body",
          [](py::object self, const std::string& name, py::object vertices, py::object triangles, py::kwargs keys) {
            // self is kept as a Python object so that the returned Body holds the Python Surface.
            Surface& s = self.cast<Surface&>();
            Json d = s.description();
            if (!d.contains("bodies")) d["bodies"] = Json::array();
            const std::string where = "$.bodies[" + std::to_string(d["bodies"].size()) + "]";
            Json body = Json::object();
            body["name"] = name;
            // A copy of the mesh map, so a refused apply leaves the stored meshes as they were.
            auto meshes = s.meshes();
            if (!vertices.is_none() || !triangles.is_none()) {
              if (vertices.is_none() || triangles.is_none())
                throw py::value_error(where + ": a mesh needs both vertices and triangles");
              // mergeKeys runs after the marker is set, so a shape or file keyword would overwrite
              // it; such calls are refused.
              if (keys.contains("shape") || keys.contains("file"))
                throw py::value_error(where + ": a body handed a mesh takes no shape or file");
              body["shape"] = "mesh";
              body["file"] = kGivenMeshFile;
              // The arrays are checked and converted before apply. A mesh already stored under
              // this name is replaced in the copy.
              meshes[name] = meshFromArrays(vertices, triangles, where);
            }
            mergeKeys(body, keys, where);
            d["bodies"].push_back(std::move(body));
            s.apply(std::move(d), std::move(meshes));
            return Body{self, name};
          },
          py::arg("name"), py::arg("vertices") = py::none(), py::arg("triangles") = py::none(),
          "Adds a floating body: a closed mesh handed over as (N, 3) vertices in the body's own frame and (M, 3) "
          "triangles wound counter-clockwise seen from outside, or a primitive (shape='box', size=[x, y, z], "
          "...). Other keyword arguments are the scene format's body keys (position, rotation, motion, mass, "
          "density, wake, ...). Rebuilds; returns the Body.")
      .def(
          "body",
          [](py::object self, const std::string& name) {
            // Checks now that the body exists; the Body still looks it up again on every later
            // call.
            if (self.cast<Surface&>().findBody(name) == nullptr)
              throw py::value_error("no body is named '" + name + "'");
            return Body{self, name};
          },
          py::arg("name"))
      .def_property_readonly(
          "bodies",
          [](py::object self) {
            py::list out;
            // The bodies come in the order the parsed scene lists them.
            for (const swtool::BodySettings& b : self.cast<Surface&>().scene().bodies) out.append(Body{self, b.name});
            return out;
          })
      .def(
          "remove_body",
          [](Surface& s, const std::string& name) {
            Json d = s.description();
            const int i = bodyIndex(d, name);
            if (i < 0) throw py::value_error("no body is named '" + name + "'");
            d["bodies"].erase(static_cast<std::size_t>(i));
            // The "bodies" key is dropped once it is empty. The handed mesh of the removed body
            // leaves the map too, so it is not kept for later rebuilds.
            if (d["bodies"].empty()) d.erase("bodies");
            auto meshes = s.meshes();
            meshes.erase(name);
            s.apply(std::move(d), std::move(meshes));
          },
          py::arg("name"), "Removes a body; rebuilds.")
      .def("step", &Surface::step, py::arg("count") = 1,
           "Advances `count` frames of 1/frameRate seconds (waves, foam, then bodies), as `swcore run` does.")
      .def("step_async", &Surface::stepAsync, py::arg("count") = 1,
           "Starts step(count) on a thread of its own and returns at once, so the host can go on with its own "
           "work meanwhile (Blender's add-on steps the next frame while Blender updates the mesh). The next call "
           "into any Surface or Body waits for it; until then views still show the frame before. Same results "
           "as step().")
      .def("wait", [](Surface& s) { s.settle(); },
           "Waits for a step started by step_async() and brings its frame into the views; raises what the step "
           "raised. Does nothing when no step is running.")
      .def("reset", &Surface::reset, "Rebuilds the surface from its description: frame 0, t = 0, bodies back in place.")
      .def_property_readonly("frame", &Surface::frame, "Frames stepped since the last build or reset.")
      .def_property_readonly("time", &Surface::time, "Seconds simulated.")
      .def_property_readonly("vertex_count", &Surface::vertexCount)
      .def_property_readonly("face_count", &Surface::faceCount)
      .def_property_readonly(
          "positions",
          [](py::object self) {
            Surface& s = self.cast<Surface&>();
            // arrays() is called twice and returns the same shared pointer both times. self
            // becomes part of the view's base and keeps the surface alive.
            return readOnlyView(s.arrays(), s.arrays()->positions, 3, self);
          },
          "(N, 3) float32 vertex positions, scene frame, m. Read-only view, rewritten in place by every step.")
      .def_property_readonly(
          "normals",
          [](py::object self) {
            Surface& s = self.cast<Surface&>();
            return readOnlyView(s.arrays(), s.arrays()->normals, 3, self);
          },
          "(N, 3) float32 unit normals. Read-only view, rewritten in place by every step.")
      .def_property_readonly(
          "uvs",
          [](py::object self) {
            Surface& s = self.cast<Surface&>();
            return readOnlyView(s.arrays(), s.arrays()->uvs, 2, self);
          },
          "(N, 2) float32 planar UVs over the rest box. Read-only view (fixed for a build).")
      .def_property_readonly(
          "triangles",
          [](py::object self) {
            Surface& s = self.cast<Surface&>();
            return readOnlyView(s.arrays(), s.arrays()->triangles, 3, self);
          },
          "(M, 3) uint32 vertex indices, wound counter-clockwise seen from above (as the tool's OBJ files). "
          "Read-only view (fixed for a build).")
      .def_property_readonly(
          "velocities",
          [](Surface& s) {
            // Read from the mesh's vertices at call time, so this array is a float64 copy and is
            // not rewritten by later steps.
            const SWMalla& mesh = s.sceneSurface().mesh();
            const std::size_t n = s.vertexCount();
            py::array_t<double> out({n, std::size_t{3}});
            double* w = out.mutable_data();
            for (std::size_t i = 0; i < n; ++i) {
              const auto& v = mesh.vertices[static_cast<std::uint32_t>(i)].velocity;
              w[3 * i] = v.x;
              w[3 * i + 1] = v.y;
              w[3 * i + 2] = v.z;
            }
            return out;
          },
          "(N, 3) float64 vertex velocities, m/s. Copy.")
      .def_property_readonly(
          "rest_positions",
          [](Surface& s) {
            swtool::FrameBuffers rest;
            s.sceneSurface().readRestPose(rest);
            // readRestPose fills the buffers, and the positions, 3 floats per vertex, are copied
            // into a new (N, 3) array.
            py::array_t<float> out({rest.positions.size() / 3, std::size_t{3}});
            std::copy(rest.positions.begin(), rest.positions.end(), out.mutable_data());
            return out;
          },
          "(N, 3) float32 rest positions through the placement. Copy.")
      .def(
          "foam",
          [](Surface& s) -> py::object {
            vantor::VT_Image image;
            s.sceneSurface().readFoam(image);
            // Without a foam layer the image has zero size, and the method returns None.
            if (image.width() == 0 || image.height() == 0) return py::none();
            const std::size_t w = image.width(), h = image.height(), bpp = image.bytesPerPixel();
            py::array_t<std::uint8_t> out({h, w});
            auto px = out.mutable_unchecked<2>();
            const unsigned char* buffer = image.getBuffer();
            for (std::size_t y = 0; y < h; ++y)
              for (std::size_t x = 0; x < w; ++x) px(y, x) = buffer[(x * h + y) * bpp];
            return out;
          },
          "The foam image of the current frame as (rows, columns) uint8, rows top to bottom as the tool's foam "
          "PNGs (v = 0 on the bottom row); None without a foam layer. Copy.");

  // Relative files named in the scene are found beside it because loadSceneFile passes the file's
  // folder to the Surface.
  m.def("load_scene", &loadSceneFile, py::arg("path"),
        "A Surface from a scene file (files it names are found beside it).");
}
