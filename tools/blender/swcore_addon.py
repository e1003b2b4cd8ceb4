"""SWCore live: the library simulates a water surface inside Blender's scene.

A panel (3D View > Sidebar > SWCore) loads a scene file, or builds a scene
from a few fields, and creates the surface as a Blender mesh. On every frame
change the library steps to that frame and the vertex positions are written
into the mesh in one `foreach_set` call; the foam image is sampled into the
colour attribute "swcore_foam". Selected mesh objects can be added as free
floating bodies: the library's buoyancy moves them.

Axes: the mesh holds the library's coordinates (y up) and the object is
turned 90 degrees about X, exactly as tools/blender/swcore_import.py leaves
an imported bake, so world positions agree with an imported bake.

The `swcore` Python module must be importable: set "Module folder" in the
panel (or the SWCORE_PYTHONPATH environment variable) to the folder that holds
it (build/python of a build, or the lib folder of an installation).
Install steps: docs/blender.md.
"""

bl_info = {
    "name": "SWCore live surface",
    "author": "SWCore",
    "version": (0, 1, 0),
    "blender": (3, 4, 0),
    "location": "View3D > Sidebar > SWCore",
    "description": "Simulates a wave surface with the SWCore library, live on frame change",
    "category": "Physics",
}

import json
import math
import os
import sys

import bpy
import numpy as np
from mathutils import Matrix, Quaternion, Vector

FOAM_ATTRIBUTE = "swcore_foam"
# The library's frame (y up) to Blender's (z up): +90 degrees about X, as the OBJ importer turns a bake.
TO_BLENDER = Matrix.Rotation(math.pi / 2.0, 4, "X")
TO_SWCORE = TO_BLENDER.inverted()

# Live surfaces by object name: {"surface": swcore.Surface, "bodies": {object name: swcore.Body}, ...}
_live = {}


def import_swcore(folder=""):
    """The swcore module, from `folder`, SWCORE_PYTHONPATH or sys.path."""
    for extra in (folder, os.environ.get("SWCORE_PYTHONPATH", "")):
        extra = bpy.path.abspath(extra) if extra else ""
        if extra and os.path.isdir(extra) and extra not in sys.path:
            sys.path.insert(0, extra)
    import swcore  # noqa: E402 (found through the folders above)
    return swcore


def scene_from_fields(props):
    """A scene-format description from the panel's fields."""
    waves = []
    if props.swell_amplitude > 0.0:
        waves.append({"kind": "gerstner", "name": "Swell", "amplitude": props.swell_amplitude,
                      "wavelength": props.swell_wavelength, "direction": props.swell_direction,
                      "speed": math.sqrt(9.812865328 * props.swell_wavelength / (2.0 * math.pi))})
    if props.wind_speed > 0.0:
        waves.append({"kind": "ocean", "name": "Ocean", "windSpeed": props.wind_speed,
                      "patchSize": max(props.size_x, props.size_z), "resolutionPower": 6, "choppy": True})
    scene = {"version": 1, "seed": props.seed,
             "surface": {"size": [props.size_x, props.size_z], "polygonSize": props.polygon_size,
                         "frameRate": bpy.context.scene.render.fps, "workers": props.workers},
             "waves": waves}
    if props.foam:
        scene["foam"] = {"resolution": 128, "dissipation": 0.3,
                         "crests": {"threshold": 0.065, "amount": 15.0}}
    return scene


def new_surface_object(name, surface, uvs=True):
    """A mesh object holding the surface's rest grid in the library's frame, turned into Blender's; with the
    library's UVs unless `uvs` is False (a UV layer makes every frame's update of a large mesh a quarter dearer)."""
    mesh = bpy.data.meshes.new(name)
    n, m = surface.vertex_count, surface.face_count
    mesh.vertices.add(n)
    mesh.vertices.foreach_set("co", np.ascontiguousarray(surface.positions, dtype=np.float32).ravel())
    mesh.loops.add(3 * m)
    mesh.loops.foreach_set("vertex_index", np.ascontiguousarray(surface.triangles, dtype=np.int32).ravel())
    mesh.polygons.add(m)
    mesh.polygons.foreach_set("loop_start", np.arange(0, 3 * m, 3, dtype=np.int32))
    mesh.polygons.foreach_set("loop_total", np.full(m, 3, dtype=np.int32))
    mesh.polygons.foreach_set("use_smooth", np.ones(m, dtype=bool))
    if uvs:
        uv = mesh.uv_layers.new(name="UVMap")
        uv.data.foreach_set("uv",
                            np.ascontiguousarray(surface.uvs[surface.triangles.ravel()], dtype=np.float32).ravel())
    mesh.update(calc_edges=True)
    mesh.validate()
    obj = bpy.data.objects.new(name, mesh)
    obj.rotation_euler = (math.pi / 2.0, 0.0, 0.0)
    bpy.context.scene.collection.objects.link(obj)
    return obj


def write_foam(mesh, surface, uvs):
    """The foam image sampled at each vertex's UV, into the colour attribute."""
    foam = surface.foam()
    if foam is None:
        return
    rows, columns = foam.shape
    column = np.clip(np.rint(uvs[:, 0] * (columns - 1)).astype(np.int64), 0, columns - 1)
    row = np.clip(np.rint((1.0 - uvs[:, 1]) * (rows - 1)).astype(np.int64), 0, rows - 1)
    grey = foam[row, column].astype(np.float32) / 255.0
    attribute = mesh.color_attributes.get(FOAM_ATTRIBUTE)
    if attribute is None:
        attribute = mesh.color_attributes.new(FOAM_ATTRIBUTE, "FLOAT_COLOR", "POINT")
    rgba = np.empty((grey.size, 4), dtype=np.float32)
    rgba[:, 0] = rgba[:, 1] = rgba[:, 2] = grey
    rgba[:, 3] = 1.0
    attribute.data.foreach_set("color", rgba.ravel())


def body_pose_matrix(body, to_body):
    """Blender world matrix of a body object from the library's pose of its origin; `to_body` takes the
    object's mesh into the body's own frame (its rotation and scale at rest, in the library's axes)."""
    w, x, y, z = body.rotation
    rotation = Quaternion((w, x, y, z)).to_matrix().to_4x4()
    origin = Matrix.Translation(Vector(tuple(body.origin)))
    return TO_BLENDER @ origin @ rotation @ to_body


def update_surface(name, frame):
    """Steps the live surface `name` to `frame` (1 = the first frame after rest) and writes the mesh."""
    live = _live.get(name)
    obj = bpy.data.objects.get(name)
    if live is None or obj is None:
        return
    surface = live["surface"]
    target = max(frame, 0)
    if target < surface.frame:
        surface.reset()
    if target > surface.frame:
        surface.step(target - surface.frame)
    mesh = obj.data
    if len(mesh.vertices) != surface.vertex_count:
        return
    mesh.vertices.foreach_set("co", live["positions"].ravel())
    if live["foam"]:
        write_foam(mesh, surface, live["uvs"])
    mesh.update()
    for body_object_name, (body, to_body) in live["bodies"].items():
        body_object = bpy.data.objects.get(body_object_name)
        if body_object is not None:
            body_object.matrix_world = body_pose_matrix(body, to_body)
    if live.get("ahead", True):
        # The next frame on the library's own thread while Blender evaluates this one; played frames find it
        # done. Anything else asked of the surface waits for it first (a step back rewinds, as without it).
        surface.step_async()


def frame_of(scene):
    """The surface frame the timeline shows: frame_start is the rest pose plus one step, as a bake's frame 1."""
    return scene.frame_current - scene.frame_start + 1


@bpy.app.handlers.persistent
def on_frame_change(scene, _depsgraph=None):
    for name in list(_live):
        try:
            update_surface(name, frame_of(scene))
        except Exception as error:  # a refused step must not stop playback of the rest
            print("swcore: %s: %s" % (name, error))


def create_live_surface(description=None, path=None, name="SWCore surface", module_folder="", uvs=True,
                        ahead=True):
    """Creates the surface object from a scene description (dict) or scene file; returns the object. With
    `ahead`, the library steps the next frame while Blender evaluates the one shown."""
    swcore = import_swcore(module_folder)
    if path:
        surface = swcore.load_scene(bpy.path.abspath(path))
    else:
        surface = swcore.Surface.from_json(json.dumps(description))
    rate = json.loads(surface.to_json()).get("surface", {}).get("frameRate", 25)
    bpy.context.scene.render.fps = int(rate)
    bpy.context.scene.render.fps_base = 1.0
    obj = new_surface_object(name, surface, uvs)
    _live[obj.name] = {"surface": surface, "bodies": {}, "positions": surface.positions, "uvs": surface.uvs,
                       "foam": surface.foam() is not None, "ahead": ahead}
    if on_frame_change not in bpy.app.handlers.frame_change_post:
        bpy.app.handlers.frame_change_post.append(on_frame_change)
    update_surface(obj.name, frame_of(bpy.context.scene))
    return obj


def add_body_object(surface_object, body_object, density=500.0):
    """Hands a Blender mesh object to the live surface as a free floating body of `density` (kg/m³; water 1000)."""
    live = _live[surface_object.name]
    surface = live["surface"]
    location, rotation, scale = body_object.matrix_world.decompose()
    # The mesh as it stands (rotation and scale applied), in the library's axes; its origin stays the object's.
    shape = rotation.to_matrix().to_4x4() @ Matrix.Diagonal(scale.to_4d())
    to_body = TO_SWCORE @ shape
    mesh = body_object.data
    co = np.empty(3 * len(mesh.vertices), dtype=np.float64)
    mesh.vertices.foreach_get("co", co)
    co = co.reshape(-1, 3) @ np.array(to_body.to_3x3()).T
    mesh.calc_loop_triangles()
    triangles = np.empty(3 * len(mesh.loop_triangles), dtype=np.int64)
    mesh.loop_triangles.foreach_get("vertices", triangles)
    body = surface.add_body(body_object.name, co, triangles.reshape(-1, 3), motion="free",
                            position=list(TO_SWCORE @ location), density=density)
    # The rebuild rewound the surface: every handle is taken again.
    live["positions"], live["uvs"] = surface.positions, surface.uvs
    live["bodies"] = {name: (surface.body(name), m) for name, (_, m) in live["bodies"].items()}
    live["bodies"][body_object.name] = (body, to_body)
    update_surface(surface_object.name, frame_of(bpy.context.scene))
    return body


# --- The panel ---------------------------------------------------------------------------------

class SWCoreSettings(bpy.types.PropertyGroup):
    module_folder: bpy.props.StringProperty(name="Module folder", subtype="DIR_PATH",
                                            description="Folder holding the swcore Python module")
    scene_file: bpy.props.StringProperty(name="Scene file", subtype="FILE_PATH",
                                         description="A swcore scene (JSON); empty: build from the fields below")
    size_x: bpy.props.FloatProperty(name="Size X", default=10.0, min=0.1, unit="LENGTH")
    size_z: bpy.props.FloatProperty(name="Size Y", default=10.0, min=0.1, unit="LENGTH")
    polygon_size: bpy.props.FloatProperty(name="Polygon size", default=0.2, min=0.005, unit="LENGTH")
    swell_amplitude: bpy.props.FloatProperty(name="Swell amplitude", default=0.1, min=0.0, unit="LENGTH")
    swell_wavelength: bpy.props.FloatProperty(name="Swell wavelength", default=4.0, min=0.1, unit="LENGTH")
    swell_direction: bpy.props.FloatProperty(name="Swell direction", default=30.0)
    wind_speed: bpy.props.FloatProperty(name="Wind speed (m/s)", default=5.0, min=0.0)
    foam: bpy.props.BoolProperty(name="Foam", default=True)
    seed: bpy.props.IntProperty(name="Seed", default=1, min=0)
    workers: bpy.props.IntProperty(name="Workers", default=2, min=1, max=64)
    body_density: bpy.props.FloatProperty(name="Body density (kg/m³)", default=500.0, min=1.0, max=1e6,
                                          description="Density of the bodies \"Float selected\" makes (water: 1000)")
    uvs: bpy.props.BoolProperty(name="UVs", default=True,
                                description="Give the mesh the library's UVs (off: faster updates of large meshes)")


class SWCORE_OT_create_surface(bpy.types.Operator):
    bl_idname = "swcore.create_surface"
    bl_label = "Create surface"
    bl_description = "Create the live SWCore surface from the scene file or the fields"

    def execute(self, context):
        props = context.scene.swcore
        try:
            if props.scene_file:
                create_live_surface(path=props.scene_file, module_folder=props.module_folder, uvs=props.uvs)
            else:
                create_live_surface(description=scene_from_fields(props), module_folder=props.module_folder,
                                    uvs=props.uvs)
        except (ImportError, ValueError, TypeError) as error:
            self.report({"ERROR"}, str(error))
            return {"CANCELLED"}
        return {"FINISHED"}


class SWCORE_OT_add_bodies(bpy.types.Operator):
    bl_idname = "swcore.add_bodies"
    bl_label = "Float selected"
    bl_description = "Hand the selected closed mesh objects to the active live surface as floating bodies"

    def execute(self, context):
        surfaces = [name for name in _live if bpy.data.objects.get(name) is not None]
        if not surfaces:
            self.report({"ERROR"}, "create a surface first")
            return {"CANCELLED"}
        for obj in context.selected_objects:
            if obj.type == "MESH" and obj.name not in _live:
                try:
                    add_body_object(bpy.data.objects[surfaces[0]], obj, context.scene.swcore.body_density)
                except (ValueError, TypeError) as error:
                    self.report({"ERROR"}, "%s: %s" % (obj.name, error))
                    return {"CANCELLED"}
        return {"FINISHED"}


class SWCORE_PT_panel(bpy.types.Panel):
    bl_label = "SWCore"
    bl_space_type = "VIEW_3D"
    bl_region_type = "UI"
    bl_category = "SWCore"

    def draw(self, context):
        props = context.scene.swcore
        layout = self.layout
        layout.prop(props, "module_folder")
        layout.prop(props, "scene_file")
        layout.prop(props, "uvs")
        box = layout.box()
        box.label(text="Or build a scene:")
        for key in ("size_x", "size_z", "polygon_size", "swell_amplitude", "swell_wavelength", "swell_direction",
                    "wind_speed", "foam", "seed", "workers"):
            box.prop(props, key)
        layout.operator(SWCORE_OT_create_surface.bl_idname)
        layout.prop(props, "body_density")
        layout.operator(SWCORE_OT_add_bodies.bl_idname)
        for name, live in _live.items():
            layout.label(text="%s: %d vertices, frame %d" % (name, live["surface"].vertex_count,
                                                             live["surface"].frame))


classes = (SWCoreSettings, SWCORE_OT_create_surface, SWCORE_OT_add_bodies, SWCORE_PT_panel)


def register():
    for cls in classes:
        bpy.utils.register_class(cls)
    bpy.types.Scene.swcore = bpy.props.PointerProperty(type=SWCoreSettings)


def unregister():
    if on_frame_change in bpy.app.handlers.frame_change_post:
        bpy.app.handlers.frame_change_post.remove(on_frame_change)
    _live.clear()
    del bpy.types.Scene.swcore
    for cls in reversed(classes):
        bpy.utils.unregister_class(cls)


if __name__ == "__main__":
    register()
