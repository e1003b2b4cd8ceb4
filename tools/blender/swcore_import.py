"""Builds a baked swcore run in the open Blender scene.

    blender -b --python tools/blender/swcore_import.py -- OUTDIR [--cache mdd|pc2] [--check FRAME] [--save FILE.blend]

or, in Blender's Text Editor, set OUTDIR below and press Run Script.

OUTDIR is the folder a `swcore run` wrote (its run.json says what is there).
The script imports the rest pose OBJ and puts the run's point cache on a Mesh
Cache modifier, set up so that the timeline's frame f shows frame f of the run:

- the OBJ importer turns y up into Blender's z up by the object's rotation
  (X 90 degrees), so the modifier applies the cache in the same, untouched
  frame as the rest mesh: its axes stay forward +Y, up +Z (no conversion);
- Time Mode Frame, Play Mode Scene, Frame Start the run's first frame (the
  cache's first entry is that frame; the modifier's default start 0 would
  show every frame one frame late);
- the scene's frame rate and range are the run's.

With --check FRAME the script compares the cached mesh at that frame with the
run's own OBJ of the frame, vertex by vertex in world space, prints the
largest difference and exits with status 1 if it exceeds 1e-5 m.
"""

import json
import math
import os
import sys

import bpy

OUTDIR = ""  # for the Text Editor: the run's folder
TOLERANCE = 1e-5  # metres; the cache and the OBJ hold the same floats


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    options = {"outdir": OUTDIR, "cache": None, "check": None, "save": None}
    i = 0
    while i < len(argv):
        if argv[i] in ("--cache", "--check", "--save") and i + 1 < len(argv):
            options[argv[i][2:]] = argv[i + 1]
            i += 2
        else:
            options["outdir"] = argv[i]
            i += 1
    if not options["outdir"]:
        raise SystemExit("swcore_import: give the run's folder: blender -b --python swcore_import.py -- OUTDIR")
    return options


def import_obj(path):
    """Imports an OBJ with y up (the files' frame) and returns the new object."""
    before = set(bpy.data.objects)
    if hasattr(bpy.ops.wm, "obj_import"):  # Blender 3.2 and later
        bpy.ops.wm.obj_import(filepath=path, forward_axis="NEGATIVE_Z", up_axis="Y")
    else:
        bpy.ops.import_scene.obj(filepath=path, axis_forward="-Z", axis_up="Y", split_mode="OFF")
    created = [o for o in bpy.data.objects if o not in before]
    if len(created) != 1:
        raise SystemExit("swcore_import: %s gave %d objects, expected one" % (path, len(created)))
    return created[0]


def build(outdir, cache):
    with open(os.path.join(outdir, "run.json")) as f:
        run = json.load(f)
    files = run["outputs"]["files"]
    frames = run["frames"]
    if cache is None:
        cache = "mdd" if "mdd" in files else "pc2"
    if cache not in files or "restPose" not in files:
        raise SystemExit("swcore_import: the run wrote no %s cache and rest pose (formats: %s)"
                         % (cache, ", ".join(files)))

    scene = bpy.context.scene
    scene.render.fps = int(frames["frameRate"])
    scene.render.fps_base = 1.0
    scene.frame_start = int(frames["first"])
    scene.frame_end = int(frames["last"])

    surface = import_obj(os.path.join(outdir, files["restPose"]))
    modifier = surface.modifiers.new("swcore " + cache.upper(), "MESH_CACHE")
    modifier.cache_format = cache.upper()
    modifier.filepath = os.path.join(outdir, files[cache])
    modifier.time_mode = "FRAME"
    modifier.play_mode = "SCENE"
    modifier.frame_start = float(frames["first"])
    modifier.frame_scale = 1.0
    modifier.forward_axis = "POS_Y"
    modifier.up_axis = "POS_Z"
    modifier.flip_axis = set()
    modifier.deform_mode = "OVERWRITE"
    modifier.interpolation = "NONE"
    for polygon in surface.data.polygons:
        polygon.use_smooth = True
    return run, surface


def world_positions(obj):
    depsgraph = bpy.context.evaluated_depsgraph_get()
    evaluated = obj.evaluated_get(depsgraph)
    mesh = evaluated.to_mesh()
    matrix = evaluated.matrix_world
    positions = [matrix @ v.co for v in mesh.vertices]
    evaluated.to_mesh_clear()
    return positions


def check(run, surface, outdir, frame):
    frames = run["frames"]
    if not frames["first"] <= frame <= frames["last"]:
        raise SystemExit("swcore_import: frame %d is outside the run (%d-%d)" % (frame, frames["first"], frames["last"]))
    if "obj" not in run["outputs"]["files"]:
        raise SystemExit("swcore_import: --check needs the run's per-frame OBJ files")
    bpy.context.scene.frame_set(frame)
    cached = world_positions(surface)
    digits = max(4, len(str(frames["last"])))
    pattern = run["outputs"]["files"]["obj"]
    reference = import_obj(os.path.join(outdir, pattern.replace("####", "%0*d" % (digits, frame))))
    expected = world_positions(reference)
    bpy.data.objects.remove(reference)
    if len(cached) != len(expected):
        print("swcore_import: frame %d has %d cached vertices, the OBJ %d" % (frame, len(cached), len(expected)))
        return False
    worst = max((a - b).length for a, b in zip(cached, expected))
    moved = max((a - b).length for a, b in zip(cached, world_positions_at_rest(surface)))
    print("swcore_import: frame %d, %d vertices: largest distance to the OBJ %.3g m (vertices moved up to %.3g m "
          "from rest)" % (frame, len(cached), worst, moved))
    return worst <= TOLERANCE and math.isfinite(worst)


def world_positions_at_rest(obj):
    matrix = obj.matrix_world
    return [matrix @ v.co for v in obj.data.vertices]


def main():
    options = arguments()
    outdir = os.path.abspath(options["outdir"])
    run, surface = build(outdir, options["cache"])
    ok = True
    if options["check"] is not None:
        ok = check(run, surface, outdir, int(options["check"]))
    bpy.context.scene.frame_set(int(run["frames"]["first"]))
    if options["save"]:
        bpy.ops.wm.save_as_mainfile(filepath=os.path.abspath(options["save"]))
    if bpy.app.background and not ok:
        sys.exit(1)


main()
