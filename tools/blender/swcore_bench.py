"""Frames per second of the SWCore live add-on in headless Blender.

    blender -b --factory-startup --python tools/blender/swcore_bench.py -- --module build/python \\
        [--vertices 100000] [--frames 100] [--rounds 5] [--workers 2] [--waves gerstner|spectrum|ocean] \\
        [--uvs 1|0] [--ahead 1|0]

Creates a surface of about --vertices vertices with the add-on and plays
--rounds runs of --frames frames through the timeline (frame_set: the
library's step, the positions into the mesh with one foreach_set, the mesh
update and Blender's evaluation of the scene), then times the parts alone: the
step, the copy into the mesh, and, as the plain-array reference, numpy copying
the same floats. --ahead 0 turns off the add-on's stepping of the next frame
while Blender evaluates the one shown.

The last line gives the median frame rate of the runs (wall clock) against
the goal of 30 frames per second. Wall-clock rates depend on what else the
machine runs: the load average is printed beside them (docs/blender.md says
how to measure on a shared machine).
"""

import math
import os
import statistics
import sys
import time

import bpy
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    options = {"module": "", "vertices": "100000", "frames": "100", "rounds": "5", "workers": "2", "waves": "gerstner", "uvs": "1",
               "ahead": "1"}
    for i in range(0, len(argv) - 1, 2):
        key = argv[i].lstrip("-")
        if key not in options:
            raise SystemExit("swcore_bench: unknown option %s" % argv[i])
        options[key] = argv[i + 1]
    return options


WAVES = {
    "gerstner": [{"kind": "gerstner", "amplitude": 0.1, "wavelength": 4.0, "speed": 2.5},
                 {"kind": "gerstner", "amplitude": 0.05, "wavelength": 1.7, "direction": 70.0, "speed": 1.6}],
    "spectrum": [{"kind": "spectrum", "trains": 16, "heightScale": 0.05}],
    "ocean": [{"kind": "ocean", "resolutionPower": 7, "patchSize": 30.0, "choppy": True}],
}


def scene_for(vertices, workers, waves):
    # A square grid of equilateral triangles: about (L / s) · (L / (s·√3/2)) vertices.
    side = 0.1
    length = math.sqrt(vertices * side * side * math.sqrt(3.0) / 2.0)
    return {"version": 1, "seed": 1,
            "surface": {"size": [length, length], "polygonSize": side, "frameRate": 25, "workers": workers},
            "waves": WAVES[waves]}


CPU = {}


def seconds_per_call(function, count):
    """Wall seconds per call; the process's CPU seconds per call (every thread) go to CPU[function]."""
    start, cpu = time.perf_counter(), time.process_time()
    for _ in range(count):
        function()
    CPU[function] = (time.process_time() - cpu) / count
    return (time.perf_counter() - start) / count


GOAL_FPS = 30.0


def main():
    options = arguments()
    frames, rounds = int(options["frames"]), int(options["rounds"])
    ahead = options["ahead"] != "0"
    sys.path.insert(0, HERE)
    import swcore_addon
    swcore_addon.register()
    scene = bpy.context.scene
    scene.frame_start, scene.frame_end = 1, 1 + frames * rounds
    scene.frame_set(1)
    obj = swcore_addon.create_live_surface(
        description=scene_for(int(options["vertices"]), int(options["workers"]), options["waves"]),
        module_folder=options["module"], uvs=options["uvs"] != "0", ahead=ahead)
    live = swcore_addon._live[obj.name]
    surface = live["surface"]
    mesh = obj.data
    n = surface.vertex_count

    frame = [1]

    def play():
        frame[0] += 1
        scene.frame_set(frame[0])

    load_before = os.getloadavg()[0]
    runs = [seconds_per_call(play, frames) for _ in range(rounds)]
    cpu_per_frame = CPU[play]  # of the last run
    load_after = os.getloadavg()[0]
    # The last frame shown, and the next one when the add-on steps ahead.
    assert surface.frame == frame[0] + (1 if ahead else 0)
    per_step = seconds_per_call(surface.step, frames)
    flat = live["positions"].ravel()

    def copy_into_mesh():
        mesh.vertices.foreach_set("co", flat)
        mesh.update()

    per_copy = seconds_per_call(copy_into_mesh, frames)
    target = np.empty_like(flat)
    per_numpy = seconds_per_call(lambda: np.copyto(target, flat), frames)
    median, best = statistics.median(runs), min(runs)
    print("swcore_bench: %d vertices, %s waves, %s workers, %s UVs, %s; %d runs of %d frames; %d cores, "
          "load average %.1f before, %.1f after"
          % (n, options["waves"], options["workers"], "with" if options["uvs"] != "0" else "without",
             "stepping ahead" if ahead else "not stepping ahead", rounds, frames, os.cpu_count(), load_before,
             load_after))
    print("swcore_bench: per frame through the timeline, each run: %s ms"
          % ", ".join("%.2f" % (r * 1e3) for r in runs))
    print("swcore_bench:   CPU time per frame (every thread, last run) %.2f ms" % (cpu_per_frame * 1e3))
    print("swcore_bench:   library step alone          %.2f ms (CPU time %.2f ms)"
          % (per_step * 1e3, CPU[surface.step] * 1e3))
    print("swcore_bench:   foreach_set + mesh.update   %.2f ms (%.1fx numpy copying the same %d floats: %.3f ms)"
          % (per_copy * 1e3, per_copy / per_numpy, flat.size, per_numpy * 1e3))
    print("swcore_bench: %.1f frames per second (median of %d runs of %d frames; best %.1f), goal %.0f: %s"
          % (1.0 / median, rounds, frames, 1.0 / best, GOAL_FPS, "met" if 1.0 / median >= GOAL_FPS else "not met"))
    swcore_addon.unregister()


main()
