"""The swcore Python module against the swcore tool's bakes, physics, and its errors."""

import copy
import gc
import json
import weakref

import numpy as np
import pytest

import swcore
from conftest import bake, read_grey_png, read_pc2

FRAMES = 12

# Every wave kind the tool builds, foam from folds and crests, and a free box floating in it.
SCENE = {
    "version": 1,
    "seed": 7,
    "surface": {"size": [6.0, 5.0], "polygonSize": 0.25, "position": [0.5, 0.0, -0.25],
                "angles": [0.0, 15.0, 0.0], "frameRate": 25, "workers": 2},
    "waves": [
        {"kind": "spectrum", "name": "Wind", "trains": 8, "heightScale": 0.05},
        {"kind": "gerstner", "name": "Swell", "amplitude": 0.08, "wavelength": 3.0, "speed": 2.16},
        {"kind": "fractal", "amplitude": 0.03, "octaves": 3},
        {"kind": "ocean", "name": "Ocean", "resolutionPower": 5, "patchSize": 6.0, "heightScale": 2.0,
         "choppy": True},
    ],
    "foam": {"resolution": 32, "dissipation": 0.3, "folding": {"threshold": 0.05, "amount": 40.0},
             "crests": {"threshold": 0.05, "amount": 15.0}},
    "bodies": [
        {"name": "Crate", "shape": "box", "size": [1.0, 0.6, 0.8], "position": [0.3, 0.0, 0.2],
         "rotation": [0.0, 20.0, 0.0], "motion": "free", "density": 500.0},
    ],
}


def as_bits(a):
    return np.ascontiguousarray(a, dtype=np.float32).view(np.uint32)


def test_module_equals_the_tool_bake_bit_for_bit(workdir):
    out = bake(SCENE, workdir, FRAMES)
    surface_cache = read_pc2(out / "surface.pc2")
    body_cache = read_pc2(out / "Crate.pc2")
    forces = np.loadtxt(out / "Crate.forces.csv", delimiter=",", skiprows=1, ndmin=2)

    s = swcore.Surface.from_json(json.dumps(SCENE))
    assert surface_cache.shape == (FRAMES, s.vertex_count, 3)
    crate = s.body("Crate")
    for f in range(FRAMES):
        s.step()
        assert s.frame == f + 1
        assert np.array_equal(as_bits(s.positions), as_bits(surface_cache[f])), f"frame {f + 1}"
        assert np.array_equal(as_bits(crate.vertices), as_bits(body_cache[f])), f"body, frame {f + 1}"
        # The csv holds nine significant digits of the doubles.
        row = forces[f]
        assert row[0] == f + 1
        np.testing.assert_allclose(crate.force, row[2:5], rtol=2e-8, atol=1e-6)
        np.testing.assert_allclose(crate.torque, row[5:8], rtol=2e-8, atol=1e-6)
        np.testing.assert_allclose(crate.position, row[8:11], rtol=2e-8, atol=1e-9)
    # The foam image of the last frame, as the tool's PNG holds it.
    assert np.array_equal(s.foam(), read_grey_png(out / f"surface.foam.{FRAMES:04d}.png"))

    # reset() rewinds to the same run.
    s.reset()
    assert s.frame == 0 and s.time == 0.0
    s.step(FRAMES)
    assert np.array_equal(as_bits(s.positions), as_bits(surface_cache[-1]))


def test_scene_file_and_built_surface_agree_with_the_bake(workdir):
    """A surface built call by call equals the bake of the scene it describes."""
    s = swcore.Surface(seed=3, size=[4.0, 4.0], polygonSize=0.2)
    s.place(position=[1.0, 0.5, 0.0], angles=[0.0, 30.0, 0.0])
    s.add_wave("gerstner", name="A", amplitude=0.1, wavelength=2.5, direction=10.0)
    tmp = s.add_wave("fractal", amplitude=0.5)
    s.add_wave("spectrum", trains=4)
    s.set_wave("A", amplitude=0.15)
    s.remove_wave(tmp)
    assert [k for _, k in s.waves] == ["gerstner", "spectrum"]
    scene = json.loads(s.to_json())
    out = bake(scene, workdir, 5, formats="pc2")
    cache = read_pc2(out / "surface.pc2")
    loaded = swcore.load_scene(str(workdir / "scene.json"))
    for f in range(5):
        s.step()
        loaded.step()
        assert np.array_equal(as_bits(s.positions), as_bits(cache[f]))
        assert np.array_equal(as_bits(loaded.positions), as_bits(cache[f]))


def test_waves_add_find_remove():
    s = swcore.Surface(size=[2.0, 2.0], polygonSize=0.5)
    name = s.add_wave("gerstner", amplitude=0.2, wavelength=4.0)
    assert name == "Gerstner01"
    w = s.find_wave(name)
    assert w["kind"] == "gerstner" and w["amplitude"] == pytest.approx(0.2) and w["active"] is True
    assert s.find_wave("nothing") is None
    ocean = s.add_wave("ocean", name="Sea", resolutionPower=4)
    assert s.find_wave(ocean)["resolutionPower"] == 4
    s.remove_wave(name)
    assert s.waves == [("Sea", "ocean")]
    with pytest.raises(ValueError, match="no wave is named 'Gerstner01'"):
        s.remove_wave(name)


def test_find_wave_gives_texts_and_lists():
    """Formulas, constants and control points come back under their scene keys, typed as the scene has them."""
    s = swcore.Surface(size=[2.0, 2.0], polygonSize=0.25)
    formula = s.add_wave("expression", height="a * sin(x - t)", constants=[{"name": "a", "value": 0.1}])
    w = s.find_wave(formula)
    assert w["height"] == "a * sin(x - t)" and w["dx"] == ""
    assert w["constants"] == [{"name": "a", "value": pytest.approx(0.1)}]
    stir = s.add_wave("controlPoints", points=[{"x": 0.25, "z": -0.5}, {"x": 0.0, "z": 0.0}], cycles=3)
    w = s.find_wave(stir)
    assert [(p["x"], p["z"]) for p in w["points"]] == [(0.25, -0.5), (0.0, 0.0)]
    assert w["cycles"] == 3 and isinstance(w["cycles"], int)


def test_gerstner_heights_and_phase_speed():
    """One Gerstner train along x: heights within ±A, crests move at the set speed."""
    amplitude, wavelength, speed = 0.1, 4.0, 2.5
    s = swcore.Surface(size=[8.0, 1.0], polygonSize=0.05, frameRate=50)
    s.add_wave("gerstner", amplitude=amplitude, wavelength=wavelength, speed=speed, direction=0.0)
    rest = s.rest_positions
    row = np.abs(rest[:, 2] - rest[np.argmin(np.abs(rest[:, 2])), 2]) < 1e-6
    order = np.argsort(rest[row, 0])
    xs = rest[row, 0][order]
    window = (xs > -1.5) & (xs < 2.5)  # less than one wavelength: one crest

    def crest():
        heights = s.positions[row, 1][order]
        return xs[window][np.argmax(heights[window])]

    heights = []
    s.step()
    first = crest()
    for _ in range(10):
        s.step()
        heights.append(s.positions[:, 1].copy())
    moved = crest() - first  # over 10 steps of 1/50 s
    assert moved == pytest.approx(speed * 0.2, abs=0.05 + 1e-9)
    h = np.array(heights)
    assert h.max() <= amplitude * 1.0001 and h.min() >= -amplitude * 1.0001
    assert h.max() > 0.95 * amplitude and h.min() < -0.95 * amplitude


def test_archimedes_on_a_held_box():
    """A held 1 m × 1 m × 1 m box, centre at the still water line: lift = ρ g V/2, about its centre."""
    s = swcore.Surface(size=[4.0, 4.0], polygonSize=0.1)
    box = s.add_body("Box", np.array([[x, y, z] for x in (-.5, .5) for y in (-.5, .5) for z in (-.5, .5)]),
                     np.array([[0, 1, 3], [0, 3, 2], [4, 6, 7], [4, 7, 5], [0, 4, 5], [0, 5, 1],
                               [2, 3, 7], [2, 7, 6], [0, 2, 6], [0, 6, 4], [1, 5, 7], [1, 7, 3]]),
                     position=[0.0, 0.0, 0.0])
    s.step()
    weight_density = 9812.865328000002
    assert box.force[1] == pytest.approx(weight_density * 0.5, rel=0.02)
    assert abs(box.force[0]) < 1.0 and abs(box.force[2]) < 1.0
    assert np.all(np.abs(box.torque) < 5.0)
    line = box.floating_line
    assert line.shape[1:] == (2, 3) and line.shape[0] >= 4
    assert np.allclose(line[:, :, 1], 0.0, atol=1e-4)
    # Moved down by 0.25 m: three quarters under water.
    box.move([0.0, -0.25, 0.0])
    s.step()
    assert box.force[1] == pytest.approx(weight_density * 0.75, rel=0.02)
    assert np.allclose(box.vertices[:, 1].max(), 0.25, atol=1e-6)


def test_views_are_read_only_live_and_keep_their_surface():
    s = swcore.Surface(size=[2.0, 2.0], polygonSize=0.25)
    s.add_wave("gerstner", amplitude=0.1)
    view = s.positions
    tris = s.triangles
    assert view.dtype == np.float32 and view.shape == (s.vertex_count, 3)
    assert tris.dtype == np.uint32 and tris.shape == (s.face_count, 3) and tris.max() < s.vertex_count
    assert s.uvs.shape == (s.vertex_count, 2)
    with pytest.raises(ValueError):
        view[0, 0] = 1.0
    before = view.copy()
    s.step()
    assert not np.array_equal(before, view), "a view shows the current frame"
    assert np.array_equal(view, s.positions)
    velocities = s.velocities
    s.step()
    assert not np.shares_memory(velocities, s.velocities)

    # A view keeps its surface alive, and only the view does.
    alive = weakref.ref(s)
    del s
    gc.collect()
    assert alive() is not None
    expected = view.copy()
    assert np.array_equal(view, expected)
    del view, tris, velocities
    gc.collect()
    assert alive() is None


def test_a_rebuild_at_another_size_leaves_old_views_readable():
    s = swcore.Surface(size=[2.0, 2.0], polygonSize=0.25)
    old = s.positions
    kept = old.copy()
    s.set_size(5.0, 5.0, 0.1)
    assert s.positions.shape[0] > old.shape[0]
    assert np.array_equal(old, kept)


def box_mesh():
    v = np.array([[x, y, z] for x in (-.5, .5) for y in (-.5, .5) for z in (-.5, .5)])
    t = np.array([[0, 1, 3], [0, 3, 2], [4, 6, 7], [4, 7, 5], [0, 4, 5], [0, 5, 1],
                  [2, 3, 7], [2, 7, 6], [0, 2, 6], [0, 6, 4], [1, 5, 7], [1, 7, 3]])
    return v, t


ERRORS = [
    # (what, call, exception, message)
    ("negative amplitude", lambda s: s.add_wave("gerstner", amplitude=-1.0), ValueError,
     "$.waves[0].amplitude: must be at least 0 (got -1)"),
    ("string amplitude", lambda s: s.add_wave("gerstner", amplitude="big"), TypeError,
     "$.waves[0].amplitude: expected a number, got a string"),
    ("unknown kind", lambda s: s.add_wave("tsunami"), ValueError, "$.waves[0].kind"),
    ("unknown key", lambda s: s.add_wave("gerstner", amplitud=1.0), ValueError, "amplitud"),
    ("object value", lambda s: s.add_wave("gerstner", amplitude=object()), TypeError,
     "$.waves[0].amplitude: expected a number, string, boolean, list or dict, got object"),
    ("nan", lambda s: s.add_wave("gerstner", amplitude=float("nan")), ValueError, "must be a finite number"),
    ("huge integer", lambda s: s.add_wave("fractal", octaves=10**30), ValueError, "too large"),
    ("duplicate name", lambda s: (s.add_wave("gerstner", name="A"), s.add_wave("gerstner", name="A")), ValueError,
     "$.waves[1].name: another wave is already named 'A'"),
    ("size not a pair", lambda s: s.set_surface(size=3.0), TypeError, "$.surface.size: expected an array"),
    ("zero polygon size", lambda s: s.set_size(2.0, 2.0, 0.0), ValueError, "$.surface.polygonSize"),
    ("too many vertices", lambda s: s.set_size(10000.0, 10000.0, 0.01), ValueError, "vertices; at most"),
    ("frame rate as text", lambda s: s.set_surface(frameRate="fast"), TypeError, "$.surface.frameRate"),
    ("bad foam", lambda s: s.set_foam({"resolution": -4}), ValueError, "$.foam.resolution"),
    ("missing wave", lambda s: s.set_wave("ghost", amplitude=1.0), ValueError, "no wave is named 'ghost'"),
    ("negative step", lambda s: s.step(-1), ValueError, "count: must be at least 0"),
    ("body index out of range", lambda s: s.add_body("B", box_mesh()[0], box_mesh()[1] + 5), ValueError,
     "$.bodies[0].triangles[0]: index"),
    ("body without triangles", lambda s: s.add_body("B", box_mesh()[0]), ValueError, "both vertices and triangles"),
    ("body vertices not numbers", lambda s: s.add_body("B", "abc", box_mesh()[1]), TypeError, "vertices"),
    ("body float triangles", lambda s: s.add_body("B", box_mesh()[0], box_mesh()[1] * 1.0), TypeError, "triangles"),
    ("body vertices wrong shape", lambda s: s.add_body("B", np.zeros((4, 2)), box_mesh()[1]), ValueError,
     "(N, 3)"),
    ("body infinite vertex", lambda s: s.add_body("B", box_mesh()[0] * np.inf, box_mesh()[1]), ValueError, "finite"),
    ("body wake names no wave", lambda s: s.add_body("B", *box_mesh(), wake="Nope"), ValueError,
     "$.bodies[0].wake: no wave of the scene is named 'Nope'"),
    ("body unknown motion", lambda s: s.add_body("B", *box_mesh(), motion="fly"), ValueError,
     "$.bodies[0].motion: unknown motion 'fly'"),
    ("missing body", lambda s: s.body("ghost"), ValueError, "no body is named 'ghost'"),
    ("body file missing", lambda s: s.add_body("B", shape="mesh", file="/nonexistent/hull.obj"), ValueError,
     "hull.obj"),
    ("bad seed", lambda s: swcore.Surface(seed=-1), ValueError, "$.seed"),
    ("bad json", lambda s: swcore.Surface.from_json("{"), ValueError, "$: not valid JSON"),
    ("missing scene file", lambda s: swcore.load_scene("/nonexistent/scene.json"), ValueError,
     "cannot open the scene file"),
]


@pytest.mark.parametrize("what,call,error,message", ERRORS, ids=[e[0] for e in ERRORS])
def test_errors(what, call, error, message):
    s = swcore.Surface(size=[2.0, 2.0], polygonSize=0.5)
    before = s.to_json()
    with pytest.raises(error) as info:
        call(s)
    assert message in str(info.value)
    if what != "duplicate name":
        assert s.to_json() == before, "a refused change leaves the surface as it was"
    s.step()  # still usable


def test_bodies_float_on_one_surface_at_a_time():
    a = swcore.Surface(size=[2.0, 2.0], polygonSize=0.5)
    b = swcore.Surface(size=[2.0, 2.0], polygonSize=0.5)
    a.add_body("A", *box_mesh())
    with pytest.raises(ValueError, match="another Surface already holds bodies"):
        b.add_body("B", *box_mesh())
    a.remove_body("A")
    b.add_body("B", *box_mesh())
    b.step()
    del b
    gc.collect()
    a.add_body("A", *box_mesh())
    a.step()


def test_a_body_handle_outlives_its_body():
    s = swcore.Surface(size=[2.0, 2.0], polygonSize=0.5)
    body = s.add_body("Box", shape="box", size=[0.5, 0.5, 0.5])
    s.remove_body("Box")
    with pytest.raises(ValueError, match="no body named 'Box'"):
        body.force
    alive = weakref.ref(s)
    del s
    gc.collect()
    assert alive() is not None, "a body handle keeps its surface"
    del body
    gc.collect()
    assert alive() is None


def test_foam_and_description_round_trip():
    s = swcore.Surface(size=[2.0, 2.0], polygonSize=0.25)
    assert s.foam() is None
    s.set_foam({"resolution": 16})
    s.add_wave("gerstner", amplitude=0.3, wavelength=1.0)
    s.step(5)
    foam = s.foam()
    assert foam.dtype == np.uint8 and foam.shape == (16, 16)
    again = swcore.Surface.from_json(s.to_json())
    again.step(5)
    assert np.array_equal(again.positions, s.positions)
    assert np.array_equal(again.foam(), foam)
    d = copy.deepcopy(s.description)
    assert d["foam"]["resolution"] == 16 and d["waves"][0]["kind"] == "gerstner"
    s.set_foam(None)
    assert s.foam() is None


def test_step_async_gives_the_bits_of_step_and_waits_for_itself():
    """The add-on steps the next frame on its own thread: the same run as step(), bodies and foam included."""

    def run(stepping):
        s = swcore.Surface.from_json(json.dumps(SCENE))
        view = s.positions
        frames = []
        for f in range(1, 6):
            shown = view.copy()
            stepping(s)
            if stepping is not swcore.Surface.step:
                assert np.array_equal(view, shown), "a view shows the step's frame only once it is waited for"
            assert s.frame == f  # waits for it
            frames.append((view.copy(), s.normals.copy(), s.body("Crate").vertices, s.body("Crate").force))
        stepping(s, 3)
        s.wait()
        s.wait()  # nothing in flight: nothing to do
        frames.append((view.copy(), s.normals.copy(), s.body("Crate").vertices, s.body("Crate").force, s.foam()))
        return s, frames

    a, in_flight = run(swcore.Surface.step_async)
    # Any call waits first: a body moved, a reset, a rebuild while the step runs.
    a.step_async(2)
    a.body("Crate").move([0.0, 0.5, 0.0])
    assert a.frame == 10
    a.step_async()
    a.reset()
    assert a.frame == 0
    a.step_async()
    a.set_wave("Swell", amplitude=0.05)
    assert a.frame == 0
    del a
    gc.collect()
    _, stepped = run(swcore.Surface.step)
    for f, (got, expected) in enumerate(zip(in_flight, stepped)):
        for x, y in zip(got, expected):
            assert np.array_equal(as_bits(x), as_bits(y)), f"step {f + 1}"


def test_step_async_refusals_and_failures_and_a_surface_dropped_mid_step():
    s = swcore.Surface(size=[2.0, 2.0], polygonSize=0.25)
    with pytest.raises(ValueError, match="count: must be at least 0"):
        s.step_async(-1)
    with pytest.raises(ValueError, match="would pass frame 1000000"):
        s.step_async(1000001)
    assert s.frame == 0, "a refused step_async steps nothing"
    # A formula that gives inf from t = 0.06 s on: the failure is raised by the surface's next call, once.
    s.add_wave("expression", height="t > 0.06 ? 1/0 : 0")
    s.step_async(3)
    other = swcore.Surface(size=[1.0, 1.0], polygonSize=0.5)
    other.step()  # waits for s's step; s's failure is not other's
    with pytest.raises(ValueError, match=r"frame 3: \$\.waves\[0\]\.height: gives inf"):
        s.wait()
    assert s.frame == 3
    with pytest.raises(ValueError, match="gives inf"):
        s.step()  # as step() reports it
    # Dropped while its step runs: the step is waited for, nothing is left running.
    s.reset()
    s.remove_wave(s.waves[0][0])
    s.add_wave("gerstner", amplitude=0.1)
    s.step_async(50)
    alive = weakref.ref(s)
    del s
    gc.collect()
    assert alive() is None
    other.step_async(2)
    assert other.frame == 3
