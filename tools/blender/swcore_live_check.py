"""Headless check of the SWCore live add-on against the tool's bake of the same scene.

    blender -b --factory-startup --python tools/blender/swcore_live_check.py -- \\
        --module build/python --tool build/tools/swcore --scene scenes/default.json --out DIR [--frames 20]

Bakes the scene with the tool (PC2 point cache), imports the bake with
swcore_import.py (rest OBJ turned 90 degrees about X, cache on a Mesh Cache
modifier), creates the live surface with the add-on, and for every frame
1..N sets the timeline there and compares the two objects' evaluated world
positions. They must be the same floats: exit status 1 otherwise.
"""

import os
import runpy
import subprocess
import sys

import bpy
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    options = {"module": "", "tool": "", "scene": "", "out": "", "frames": "20"}
    for i in range(0, len(argv) - 1, 2):
        key = argv[i].lstrip("-")
        if key not in options:
            raise SystemExit("swcore_live_check: unknown option %s" % argv[i])
        options[key] = argv[i + 1]
    for key in ("module", "tool", "scene", "out"):
        if not options[key]:
            raise SystemExit("swcore_live_check: give --%s" % key)
    return options


def world(obj):
    """Evaluated vertex positions in world space, (N, 3) float64, and the object-space floats."""
    evaluated = obj.evaluated_get(bpy.context.evaluated_depsgraph_get())
    mesh = evaluated.to_mesh()
    co = np.empty(3 * len(mesh.vertices), dtype=np.float32)
    mesh.vertices.foreach_get("co", co)
    evaluated.to_mesh_clear()
    co = co.reshape(-1, 3)
    matrix = np.array(evaluated.matrix_world, dtype=np.float64)
    return co.astype(np.float64) @ matrix[:3, :3].T + matrix[:3, 3], co


def main():
    options = arguments()
    frames = int(options["frames"])
    out = os.path.abspath(options["out"])
    subprocess.run([options["tool"], "run", options["scene"], "--frames", str(frames), "--format", "pc2",
                    "--out", out, "--quiet", "--overwrite"], check=True)

    # The import script, as a user runs it: its own axis conversion and frame mapping.
    before = set(bpy.data.objects)
    saved_argv = sys.argv
    sys.argv = [sys.argv[0], "--", out, "--cache", "pc2"]
    try:
        runpy.run_path(os.path.join(HERE, "swcore_import.py"), run_name="swcore_import")
    finally:
        sys.argv = saved_argv
    imported = [o for o in bpy.data.objects if o not in before]
    if len(imported) != 1:
        raise SystemExit("swcore_live_check: the import made %d objects" % len(imported))
    imported = imported[0]

    sys.path.insert(0, HERE)
    import swcore_addon
    swcore_addon.register()
    live = swcore_addon.create_live_surface(path=os.path.abspath(options["scene"]), module_folder=options["module"])

    worst = 0.0
    moved = 0.0
    ok = True
    rest, _ = world(live)
    for frame in range(1, frames + 1):
        bpy.context.scene.frame_set(frame)
        expected, expected_co = world(imported)
        got, got_co = world(live)
        if got.shape != expected.shape:
            print("swcore_live_check: frame %d: %d live vertices, %d baked" % (frame, len(got), len(expected)))
            ok = False
            break
        same_floats = np.array_equal(got_co.view(np.uint32), expected_co.view(np.uint32))
        distance = float(np.max(np.linalg.norm(got - expected, axis=1)))
        worst = max(worst, distance)
        moved = max(moved, float(np.max(np.linalg.norm(got - rest, axis=1))))
        if not same_floats or distance > 0.0:
            print("swcore_live_check: frame %d differs: same floats %s, largest world distance %.3g m"
                  % (frame, same_floats, distance))
            ok = False
    print("swcore_live_check: frames 1-%d, %d vertices: largest world distance to the bake %.3g m (vertices moved "
          "up to %.3g m from rest): %s" % (frames, len(rest), worst, moved, "same" if ok else "DIFFERENT"))

    # Foam reaches the colour attribute when the scene has a foam layer.
    attribute = live.data.color_attributes.get(swcore_addon.FOAM_ATTRIBUTE)
    if swcore_addon._live[live.name]["foam"]:
        colours = np.empty(4 * len(live.data.vertices), dtype=np.float32)
        attribute.data.foreach_get("color", colours)
        grey = colours.reshape(-1, 4)[:, 0]
        print("swcore_live_check: foam attribute: %.1f %% of the vertices foamy, largest %.3f"
              % (100.0 * np.mean(grey > 0.0), grey.max()))
        ok = ok and 0.0 < grey.max() <= 1.0

    ok = float_a_cube(swcore_addon, options["module"]) and ok
    swcore_addon.unregister()
    if not ok:
        sys.exit(1)


def float_a_cube(swcore_addon, module):
    """A 1 m cube of 750 kg/m³ (the panel's body density) dropped into calm water settles three quarters under
    (Archimedes): its centre near z = -0.25 m."""
    props = bpy.context.scene.swcore
    props.module_folder = module
    props.scene_file = ""
    props.size_x = props.size_z = 6.0
    props.polygon_size = 0.2
    props.swell_amplitude = 0.01
    props.wind_speed = 0.0
    props.foam = False
    props.body_density = 750.0
    bpy.context.scene.frame_set(1)
    if bpy.ops.swcore.create_surface() != {"FINISHED"}:
        return False
    cube = bpy.data.objects.new("Cube", bpy.data.meshes.new("Cube"))
    corners = [(x, y, z) for x in (-.5, .5) for y in (-.5, .5) for z in (-.5, .5)]
    faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    cube.data.from_pydata(corners, [], faces)
    cube.data.update()
    cube.location = (0.5, 0.5, 0.3)
    bpy.context.scene.collection.objects.link(cube)
    for obj in bpy.context.selected_objects:
        obj.select_set(False)
    cube.select_set(True)
    if bpy.ops.swcore.add_bodies() != {"FINISHED"}:
        return False
    heights = []
    for frame in range(1, 151):
        bpy.context.scene.frame_set(frame)
        heights.append(cube.matrix_world.translation.z)
    settled = float(np.mean(heights[-20:]))
    print("swcore_live_check: a 750 kg/m³ cube dropped from z = 0.3 m floats with its centre at z = %.3f m "
          "(frames 131-150; three quarters under water: -0.25)" % settled)
    return abs(settled + 0.25) < 0.08 and min(heights) < 0.0


main()
