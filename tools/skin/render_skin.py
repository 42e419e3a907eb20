# Builds the pedalboard scene in Blender and renders the whole skin: 6 x 26 pedal pictures,
# the board picture and meta.json (geometry projected from the model through the camera).
#
# Regenerate everything (from the repository root):
#     bash tools/skin/setup.sh
#     nice -n 19 blender -b -P tools/skin/render_skin.py
# Options after "--": --meta-only, --board-only, --no-board, --pedals 0,3, --frames rest,g22,
#                     --samples N, --out DIR.
# See tools/skin/README.md for the time a full run takes.

import bpy
import bmesh
import json
import math
import os
import subprocess
import sys
import tempfile
import time
from mathutils import Vector

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
FONTS = os.path.join(ROOT, "resources", "fonts")

# ---------------------------------------------------------------------------------------------
# Canvas, camera and layout. Scene units are centimetres.

CANVAS_W, CANVAS_H = 2328, 828
CROP = (1024, 177, 1382, 743)           # x0, y0, x1, y1 in canvas pixels
SLOT_STEP = 317.286                     # canvas pixels between neighbouring slots
PX_PER_CM = 244.0 / 8.6                 # the enclosure is 8.6 cm wide and 244 px on the canvas
ELEVATION = math.radians(60.0)          # camera looks down at the board at 60 degrees
REST_HULL_TOP = 205.5                   # canvas y of the rest enclosure's top edge

LIFT_PX = 22.0                          # lifted poses rise this far on the canvas
TILT_ROW = math.radians(6.0)            # tilt of the outer rows (towards / away from the viewer)
TILT_COL = math.radians(7.0)            # tilt of the outer columns (left / right)

# Enclosure (x right, y towards the back, z up); v is measured from the back edge.
BODY_W, BODY_D = 8.6, 14.55
PLATE_H = 0.18                          # dark base plate under the casting
BODY_H = 4.1                            # total height including the plate
BEVEL = 0.45

SCREEN_GLASS = (6.45, 3.08)             # glass width, depth
SCREEN_V = 2.4                          # glass centre, from the back edge
SCREEN_CUT = (6.85, 3.46)
SCREEN_DEPTH = 0.14                     # glass below the top surface

KNOBS = [  # x, v, scale
    (-2.05, 5.75, 1.0),
    (2.05, 5.75, 1.0),
    (0.0, 7.75, 0.8),
]
KNOB_SKIRT_R, KNOB_SKIRT_H = 1.05, 0.30
KNOB_CAP_R, KNOB_CAP_TOP_R, KNOB_CAP_H = 0.76, 0.70, 1.20
KNOB_FACE_R = 0.686                     # flat top face inside the cap's rounded edge

LABEL_V = (7.28, 7.28, 9.02)            # knob labels, under knobs 0, 1 and 2
NAME_V = 9.95
LED_V = 10.95
FS_V = 12.45
FS_TOP_R = 0.64

PEDALS = [
    # name, knob labels, LED colour, paint (sRGB), finish, ink (sRGB), knob colour (sRGB)
    dict(name="BRASA", labels=("DRIVE", "TONO", "MEZCLA"), led=0xffae5e,
         paint=0xc8571c, metallic=0.55, rough=0.34, hammer=0.55, ink=0xf3e6cc, knob=0x17130f),
    dict(name="POLVO", labels=("WOW", "RUIDO", "EDAD"), led=0xff5a4a,
         paint=0x7d1f1a, metallic=0.15, rough=0.52, hammer=0.25, ink=0xf1dfc2, knob=0xe9dcc0),
    dict(name="MAREA", labels=("VELOC.", "PROF.", "ANCHO"), led=0x8fffe6,
         paint=0x2f9c8c, metallic=0.25, rough=0.22, hammer=0.0, ink=0x04121a, knob=0x101214),
    dict(name="GRAVEDAD", labels=("TONO", "FORMA", "MEZCLA"), led=0xd6caff,
         paint=0x4a3a86, metallic=0.75, rough=0.30, hammer=0.35, ink=0xe7e0ff, knob=0x121018),
    dict(name="REBOTE", labels=("TIEMPO", "REPET.", "OSCURO"), led=0xff5f7e,
         paint=0xb8264c, metallic=0.35, rough=0.24, hammer=0.0, ink=0xfbeef0, knob=0x141012),
    dict(name="NIEBLA", labels=("TAMANO", "BRILLO", "MEZCLA"), led=0xffffff,
         paint=0xbcc0c3, metallic=0.05, rough=0.55, hammer=0.7, ink=0x0e1013, knob=0x1a1b1d),
]

FRAME_NAMES = ["rest"] + ["g%d%d" % (r, c) for r in range(5) for c in range(5)]


def srgb_to_linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def rgb(hex_value, alpha=1.0):
    return (srgb_to_linear(((hex_value >> 16) & 255) / 255.0),
            srgb_to_linear(((hex_value >> 8) & 255) / 255.0),
            srgb_to_linear((hex_value & 255) / 255.0), alpha)


def v_to_y(v):
    return BODY_D / 2.0 - v


# ---------------------------------------------------------------------------------------------
# Options

def parse_args():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    opts = dict(meta_only=False, board_only=False, no_board=False, pedals=list(range(6)),
                frames=list(FRAME_NAMES), samples=20, percent=100,
                out=os.path.join(ROOT, "resources", "skin"))
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--meta-only":
            opts["meta_only"] = True
        elif a == "--board-only":
            opts["board_only"] = True
        elif a == "--no-board":
            opts["no_board"] = True
        elif a == "--pedals":
            i += 1
            opts["pedals"] = [int(x) for x in argv[i].split(",")]
        elif a == "--frames":
            i += 1
            opts["frames"] = argv[i].split(",")
        elif a == "--samples":
            i += 1
            opts["samples"] = int(argv[i])
        elif a == "--percent":
            i += 1
            opts["percent"] = int(argv[i])
        elif a == "--out":
            i += 1
            opts["out"] = os.path.abspath(argv[i])
        i += 1
    return opts


# ---------------------------------------------------------------------------------------------
# Mesh helpers

def link(obj, parent=None):
    bpy.context.scene.collection.objects.link(obj)
    if parent is not None:
        obj.parent = parent
    return obj


def mesh_object(name, bm, parent=None, smooth=True):
    me = bpy.data.meshes.new(name)
    bm.to_mesh(me)
    bm.free()
    if smooth:
        for p in me.polygons:
            p.use_smooth = True
    return link(bpy.data.objects.new(name, me), parent)


def box_bmesh(x0, x1, y0, y1, z0, z1):
    bm = bmesh.new()
    bmesh.ops.create_cube(bm, size=1.0)
    for v in bm.verts:
        v.co.x = x0 if v.co.x < 0 else x1
        v.co.y = y0 if v.co.y < 0 else y1
        v.co.z = z0 if v.co.z < 0 else z1
    return bm


def prism_bmesh(profile, z0, z1, top_scale=1.0):
    """Extrudes a closed 2D profile (counter-clockwise) from z0 to z1, scaling the top."""
    bm = bmesh.new()
    bottom = [bm.verts.new((x, y, z0)) for x, y in profile]
    top = [bm.verts.new((x * top_scale, y * top_scale, z1)) for x, y in profile]
    n = len(profile)
    for i in range(n):
        j = (i + 1) % n
        bm.faces.new((bottom[i], bottom[j], top[j], top[i]))
    bm.faces.new(list(reversed(bottom)))
    bm.faces.new(top)
    bm.normal_update()
    return bm


def circle(r, n=64, flutes=0, depth=0.0, phase=0.0):
    pts = []
    for i in range(n):
        a = 2.0 * math.pi * i / n + phase
        rr = r
        if flutes:
            rr = r - depth * (0.5 - 0.5 * math.cos(flutes * a))
        pts.append((rr * math.cos(a), rr * math.sin(a)))
    return pts


def add_bevel(obj, width, segments=4, angle=40.0, clamp=True):
    m = obj.modifiers.new("bevel", "BEVEL")
    m.width = width
    m.segments = segments
    m.limit_method = "ANGLE"
    m.angle_limit = math.radians(angle)
    m.use_clamp_overlap = clamp
    m.harden_normals = False
    return m


def set_material(obj, mat):
    obj.data.materials.clear()
    obj.data.materials.append(mat)


# ---------------------------------------------------------------------------------------------
# Materials

def principled(name, colour, metallic=0.0, rough=0.5, clearcoat=0.0, coat_rough=0.05,
               specular=0.5, emission=None):
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    bsdf = mat.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = colour
    bsdf.inputs["Metallic"].default_value = metallic
    bsdf.inputs["Roughness"].default_value = rough
    bsdf.inputs["Specular"].default_value = specular
    bsdf.inputs["Clearcoat"].default_value = clearcoat
    bsdf.inputs["Clearcoat Roughness"].default_value = coat_rough
    if emission is not None:
        bsdf.inputs["Emission"].default_value = emission
    return mat


def add_bump(mat, scale, strength, distance=0.02, detail=2.0, kind="noise"):
    nt = mat.node_tree
    bsdf = nt.nodes["Principled BSDF"]
    coords = nt.nodes.new("ShaderNodeTexCoord")
    if kind == "noise":
        tex = nt.nodes.new("ShaderNodeTexNoise")
        tex.inputs["Scale"].default_value = scale
        tex.inputs["Detail"].default_value = detail
        tex.inputs["Roughness"].default_value = 0.55
        out = tex.outputs["Fac"]
    elif kind == "voronoi":
        tex = nt.nodes.new("ShaderNodeTexVoronoi")
        tex.feature = "F1"
        tex.inputs["Scale"].default_value = scale
        out = tex.outputs["Distance"]
    else:  # brushed: noise stretched along x
        mapping = nt.nodes.new("ShaderNodeMapping")
        mapping.inputs["Scale"].default_value = (0.02, 1.0, 1.0)
        nt.links.new(coords.outputs["Object"], mapping.inputs["Vector"])
        tex = nt.nodes.new("ShaderNodeTexNoise")
        tex.inputs["Scale"].default_value = scale
        tex.inputs["Detail"].default_value = detail
        nt.links.new(mapping.outputs["Vector"], tex.inputs["Vector"])
        out = tex.outputs["Fac"]
    if kind != "brushed":
        nt.links.new(coords.outputs["Object"], tex.inputs["Vector"])
    bump = nt.nodes.new("ShaderNodeBump")
    bump.inputs["Strength"].default_value = strength
    bump.inputs["Distance"].default_value = distance
    nt.links.new(out, bump.inputs["Height"])
    nt.links.new(bump.outputs["Normal"], bsdf.inputs["Normal"])
    return mat


def paint_material(spec, decal_path):
    """Cast paint with the pedal's name and labels inked on through a mask of its top face."""
    mat = principled("paint_" + spec["name"], rgb(spec["paint"]), spec["metallic"], spec["rough"],
                     clearcoat=0.35 if spec["hammer"] == 0 else 0.15, coat_rough=0.08)
    if spec["hammer"] > 0:
        # hammertone casting finish: soft dimples in the paint
        add_bump(mat, 9.0, 0.25 * spec["hammer"], 0.05, kind="voronoi")
    else:
        add_bump(mat, 60.0, 0.03, 0.01)

    nt = mat.node_tree
    bsdf = nt.nodes["Principled BSDF"]
    coords = nt.nodes.new("ShaderNodeTexCoord")
    mapping = nt.nodes.new("ShaderNodeMapping")
    mapping.inputs["Scale"].default_value = (1.0 / BODY_W, 1.0 / BODY_D, 1.0)
    mapping.inputs["Location"].default_value = (0.5, 0.5, 0.0)
    tex = nt.nodes.new("ShaderNodeTexImage")
    tex.image = bpy.data.images.load(decal_path)
    tex.image.colorspace_settings.name = "Non-Color"
    tex.extension = "CLIP"
    tex.interpolation = "Cubic"
    nt.links.new(coords.outputs["Object"], mapping.inputs["Vector"])
    nt.links.new(mapping.outputs["Vector"], tex.inputs["Vector"])
    mix = nt.nodes.new("ShaderNodeMixRGB")
    mix.inputs["Color1"].default_value = rgb(spec["paint"])
    mix.inputs["Color2"].default_value = rgb(spec["ink"])
    nt.links.new(tex.outputs["Color"], mix.inputs["Fac"])
    nt.links.new(mix.outputs["Color"], bsdf.inputs["Base Color"])
    # the ink is not metallic
    bare = nt.nodes.new("ShaderNodeMath")
    bare.operation = "SUBTRACT"
    bare.inputs[0].default_value = 1.0
    nt.links.new(tex.outputs["Color"], bare.inputs[1])
    metal = nt.nodes.new("ShaderNodeMath")
    metal.operation = "MULTIPLY"
    metal.inputs[1].default_value = spec["metallic"]
    nt.links.new(bare.outputs["Value"], metal.inputs[0])
    nt.links.new(metal.outputs["Value"], bsdf.inputs["Metallic"])
    return mat


def make_decal(spec, path):
    """Name in the display face, knob labels in the mono face, laid out on the top face."""
    display = os.path.join(FONTS, "BricolageGrotesque-ExtraBold.ttf")
    mono = os.path.join(FONTS, "JetBrainsMono-SemiBold.ttf")
    items = [dict(text=spec["name"], font=display, size=1.3, x=0.0, v=NAME_V, spacing=1.04,
                  max_width=6.4)]
    for i, (kx, _, _) in enumerate(KNOBS):
        items.append(dict(text=spec["labels"][i], font=mono, size=0.42, x=kx, v=LABEL_V[i], spacing=1.12))
    layout = dict(width=BODY_W, depth=BODY_D, ppc=80, items=items)
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "decal.py"), path, json.dumps(layout)],
                   check=True)


def make_materials():
    m = {}
    m["chrome"] = principled("chrome", (0.85, 0.86, 0.88, 1), metallic=1.0, rough=0.09)
    m["satin"] = principled("satin_alu", (0.62, 0.63, 0.65, 1), metallic=1.0, rough=0.3)
    m["black"] = principled("black_rubber", (0.012, 0.012, 0.013, 1), rough=0.7)
    m["recess"] = principled("recess", (0.006, 0.006, 0.007, 1), rough=0.55)
    m["glass"] = principled("screen_glass", (0.004, 0.005, 0.006, 1), rough=0.04,
                            specular=0.6, clearcoat=1.0, coat_rough=0.02)
    # board
    m["fabric"] = add_bump(principled("hook_fabric", (0.008, 0.008, 0.009, 1), rough=1.0, specular=0.12),
                           150.0, 0.3, 0.02, detail=3.0)
    m["catcher"] = principled("catcher", (0.008, 0.008, 0.009, 1), rough=1.0, specular=0.12)
    m["rail"] = add_bump(principled("anodised_rail", (0.03, 0.03, 0.033, 1), metallic=0.9,
                                    rough=0.33), 40.0, 0.12, 0.005, kind="brushed")
    m["deck"] = principled("deck_floor", (0.006, 0.006, 0.007, 1), rough=0.8)
    m["endcap"] = add_bump(principled("end_cap", (0.06, 0.06, 0.065, 1), metallic=1.0,
                                      rough=0.32), 40.0, 0.1, 0.005, kind="brushed")
    return m


# ---------------------------------------------------------------------------------------------
# Scene

def reset_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.render.resolution_x = CANVAS_W
    scene.render.resolution_y = CANVAS_H
    scene.render.resolution_percentage = 100
    scene.render.pixel_aspect_x = scene.render.pixel_aspect_y = 1
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_mode = "RGBA"
    scene.render.image_settings.color_depth = "8"
    scene.render.image_settings.compression = 90
    scene.render.film_transparent = True
    scene.render.filter_size = 1.2
    cyc = scene.cycles
    cyc.use_adaptive_sampling = True
    cyc.adaptive_threshold = 0.02
    cyc.adaptive_min_samples = 8
    cyc.use_denoising = False
    cyc.max_bounces = 4
    cyc.diffuse_bounces = 1
    cyc.glossy_bounces = 2
    cyc.transmission_bounces = 1
    cyc.transparent_max_bounces = 2
    cyc.caustics_reflective = False
    cyc.caustics_refractive = False
    cyc.blur_glossy = 1.0
    cyc.sample_clamp_direct = 4.0
    cyc.sample_clamp_indirect = 1.5
    cyc.seed = 7
    scene.view_settings.view_transform = "Filmic"
    try:
        scene.view_settings.look = "Filmic - Medium High Contrast"
    except TypeError:
        pass
    scene.view_settings.exposure = 0.0
    return scene


def make_world():
    world = bpy.data.worlds.new("studio")
    bpy.context.scene.world = world
    world.use_nodes = True
    nt = world.node_tree
    bg = nt.nodes["Background"]
    # a dim studio: bright ceiling, darker walls, a soft strip light behind the camera
    coords = nt.nodes.new("ShaderNodeTexCoord")
    sep = nt.nodes.new("ShaderNodeSeparateXYZ")
    nt.links.new(coords.outputs["Generated"], sep.inputs["Vector"])
    ramp = nt.nodes.new("ShaderNodeValToRGB")
    ramp.color_ramp.elements[0].position = 0.0
    ramp.color_ramp.elements[0].color = (0.004, 0.004, 0.005, 1)
    ramp.color_ramp.elements[1].position = 1.0
    ramp.color_ramp.elements[1].color = (0.16, 0.155, 0.15, 1)
    mid = ramp.color_ramp.elements.new(0.55)
    mid.color = (0.02, 0.02, 0.022, 1)
    nt.links.new(sep.outputs["Z"], ramp.inputs["Fac"])
    nt.links.new(ramp.outputs["Color"], bg.inputs["Color"])
    bg.inputs["Strength"].default_value = 1.0
    world.cycles.sample_as_light = True


def make_lights():
    key = bpy.data.lights.new("key", "SUN")
    key.energy = 3.2
    key.angle = math.radians(11.0)
    key.color = (1.0, 0.96, 0.9)
    key_obj = link(bpy.data.objects.new("key", key))
    # from behind-left and high: the shadow falls towards the viewer, slightly right
    key_obj.rotation_euler = (math.radians(-35.0), math.radians(-12.0), 0.0)

    soft = bpy.data.lights.new("softbox", "AREA")
    soft.shape = "RECTANGLE"
    soft.size, soft.size_y = 90.0, 40.0
    soft.energy = 260000.0
    soft.color = (0.92, 0.95, 1.0)
    soft_obj = link(bpy.data.objects.new("softbox", soft))
    soft_obj.location = (18.0, -70.0, 95.0)
    point_at(soft_obj, Vector((0, 0, 0)))



def point_at(obj, target):
    direction = target - obj.location
    obj.rotation_euler = direction.to_track_quat("-Z", "Y").to_euler()


def make_camera():
    cam = bpy.data.cameras.new("camera")
    cam.type = "ORTHO"
    cam.ortho_scale = CANVAS_W / PX_PER_CM
    cam.sensor_fit = "HORIZONTAL"
    cam.clip_start = 1.0
    cam.clip_end = 1000.0
    obj = link(bpy.data.objects.new("camera", cam))
    obj.rotation_euler = (math.pi / 2.0 - ELEVATION, 0.0, 0.0)
    back = obj.rotation_euler.to_matrix() @ Vector((0.0, 0.0, 1.0))
    obj.location = Vector((0.0, 0.0, 2.0)) + back * 300.0
    bpy.context.scene.camera = obj
    return obj


def project(scene, cam, point):
    """World point to canvas pixels (x right, y down)."""
    from bpy_extras.object_utils import world_to_camera_view
    p = world_to_camera_view(scene, cam, Vector(point))
    return (p.x * CANVAS_W, (1.0 - p.y) * CANVAS_H)


# ---------------------------------------------------------------------------------------------
# Board

def build_board(mats):
    parts = []
    xr = 46.0
    # dark floor under the rails, seen through the gaps
    floor = mesh_object("deck", box_bmesh(-xr, xr, -30.0, 40.0, -3.4, -3.0))
    set_material(floor, mats["deck"])
    parts.append(floor)

    # rails: anodised aluminium slats with hook fabric on top, running left to right
    pitch, depth, gap_y0 = 7.8, 6.5, -13.85
    for i in range(6):
        y0 = gap_y0 + i * pitch
        rail = mesh_object("rail%d" % i, box_bmesh(-xr, xr, y0, y0 + depth, -3.0, -0.06))
        add_bevel(rail, 0.22, 3)
        set_material(rail, mats["rail"])
        strip = mesh_object("fabric%d" % i, box_bmesh(-xr, xr, y0 + 0.35, y0 + depth - 0.35, -0.1, 0.0))
        add_bevel(strip, 0.03, 1)
        set_material(strip, mats["fabric"])
        parts += [rail, strip]

    # front lip: a rounded aluminium nose along the viewer's edge
    lip = mesh_object("lip", box_bmesh(-xr, xr, -18.6, -14.6, -3.0, -0.45))
    add_bevel(lip, 1.2, 6, angle=30)
    set_material(lip, mats["rail"])
    parts.append(lip)

    # pedal pictures catch their shadow on a flat plane at the rail tops, so the
    # rails' own shadows stay out of them
    catcher = mesh_object("catcher", box_bmesh(-xr, xr, -30.0, 40.0, -0.01, 0.0))
    set_material(catcher, mats["catcher"])
    catcher.is_shadow_catcher = True

    caps = []
    for side in (-1, 1):
        x0, x1 = (39.3, 44.0) if side > 0 else (-44.0, -39.3)
        cap = mesh_object("endcap%d" % side, box_bmesh(x0, x1, -18.9, 40.0, -3.2, 1.1))
        add_bevel(cap, 0.9, 5, angle=30)
        set_material(cap, mats["endcap"])
        caps.append(cap)
    return parts + caps, catcher


# ---------------------------------------------------------------------------------------------
# Pedal

def rounded_rect(w, d, r, n=6):
    pts = []
    corners = [(w / 2 - r, d / 2 - r, 0), (-w / 2 + r, d / 2 - r, 90),
               (-w / 2 + r, -d / 2 + r, 180), (w / 2 - r, -d / 2 + r, 270)]
    for cx, cy, a0 in corners:
        for i in range(n + 1):
            a = math.radians(a0 + 90.0 * i / n)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


class Pedal:
    """One pedal under a rig empty whose transform gives the pose."""

    def __init__(self, mats):
        self.mats = mats
        self.decal_dir = tempfile.mkdtemp(prefix="kesto-skin-")
        self.paints = {}
        self.rig = link(bpy.data.objects.new("rig", None))
        self.paint = principled("paint", (0.5, 0.5, 0.5, 1))
        self.knob_mat = principled("knob", (0.02, 0.02, 0.02, 1), rough=0.42, clearcoat=0.12)
        self.lens = principled("led_lens", (0.1, 0.05, 0.02, 1), rough=0.06, specular=0.8,
                               clearcoat=1.0)
        self.build()

    # -- build -------------------------------------------------------------------------------
    def build(self):
        m = self.mats
        top = BODY_H
        plate = mesh_object("plate", box_bmesh(-BODY_W / 2 + 0.12, BODY_W / 2 - 0.12,
                                               -BODY_D / 2 + 0.12, BODY_D / 2 - 0.12, 0.0, PLATE_H),
                            self.rig)
        add_bevel(plate, 0.08, 2)
        set_material(plate, m["black"])

        # the casting: a box with a slight draft, generously rounded edges
        bm = prism_bmesh(rounded_rect(BODY_W, BODY_D, 0.35, 4), PLATE_H, top, top_scale=1.0)
        for v in bm.verts:
            if v.co.z > PLATE_H + 0.01:
                v.co.x *= 0.985
                v.co.y *= 0.99
        body = mesh_object("body", bm, self.rig)
        add_bevel(body, BEVEL, 5, angle=50)
        set_material(body, self.paint)

        cutter = mesh_object("cutter", box_bmesh(-SCREEN_CUT[0] / 2, SCREEN_CUT[0] / 2,
                                                 v_to_y(SCREEN_V) - SCREEN_CUT[1] / 2,
                                                 v_to_y(SCREEN_V) + SCREEN_CUT[1] / 2,
                                                 top - 0.6, top + 1.0), self.rig)
        add_bevel(cutter, 0.12, 3)
        set_material(cutter, m["recess"])
        cutter.hide_render = True
        cutter.display_type = "WIRE"
        boolean = body.modifiers.new("window", "BOOLEAN")
        boolean.operation = "DIFFERENCE"
        boolean.solver = "EXACT"
        boolean.object = cutter
        try:
            boolean.material_mode = "TRANSFER"
        except (AttributeError, TypeError):
            pass
        self.body = body
        self.plate = plate

        # window floor and glass
        floor = mesh_object("window_floor", box_bmesh(-SCREEN_CUT[0] / 2, SCREEN_CUT[0] / 2,
                                                      v_to_y(SCREEN_V) - SCREEN_CUT[1] / 2,
                                                      v_to_y(SCREEN_V) + SCREEN_CUT[1] / 2,
                                                      top - 0.62, top - SCREEN_DEPTH - 0.03), self.rig)
        set_material(floor, m["recess"])
        gw, gd = SCREEN_GLASS
        gy = v_to_y(SCREEN_V)
        glass = mesh_object("glass", box_bmesh(-gw / 2, gw / 2, gy - gd / 2, gy + gd / 2,
                                               top - SCREEN_DEPTH - 0.02, top - SCREEN_DEPTH), self.rig,
                            smooth=False)
        set_material(glass, m["glass"])
        self.screen_z = top - SCREEN_DEPTH
        self.screen_corners = [(-gw / 2, gy - gd / 2), (gw / 2, gy - gd / 2),
                               (gw / 2, gy + gd / 2), (-gw / 2, gy + gd / 2)]

        # knobs: skirt, fluted cap, flat face; no pointer marking
        self.knobs = []
        for i, (kx, kv, ks) in enumerate(KNOBS):
            ky = v_to_y(kv)
            skirt = mesh_object("skirt%d" % i, prism_bmesh(circle(KNOB_SKIRT_R * ks, 72), 0.0,
                                                           KNOB_SKIRT_H * ks, 0.93), self.rig)
            add_bevel(skirt, 0.06 * ks, 3)
            cap = mesh_object("cap%d" % i,
                              prism_bmesh(circle(KNOB_CAP_R * ks, 144, flutes=24, depth=0.05 * ks),
                                          KNOB_SKIRT_H * ks, (KNOB_SKIRT_H + KNOB_CAP_H) * ks,
                                          KNOB_CAP_TOP_R / KNOB_CAP_R), self.rig)
            add_bevel(cap, 0.07 * ks, 3, angle=60)
            for o in (skirt, cap):
                set_material(o, self.knob_mat)
                o.location = (kx, ky, top)
            # a thin washer where the shaft meets the casting
            washer = mesh_object("washer%d" % i, prism_bmesh(circle(KNOB_SKIRT_R * ks * 1.07, 48),
                                                             -0.02, 0.04), self.rig)
            washer.location = (kx, ky, top)
            set_material(washer, m["satin"])
            self.knobs.append(dict(x=kx, y=ky, s=ks,
                                   face_z=top + (KNOB_SKIRT_H + KNOB_CAP_H) * ks,
                                   face_r=KNOB_FACE_R * ks, skirt_r=KNOB_SKIRT_R * ks))

        # LED: chrome bezel and a domed lens, switched off
        ly = v_to_y(LED_V)
        bezel = mesh_object("led_bezel", prism_bmesh(circle(0.36, 48), 0.0, 0.14, 0.9), self.rig)
        add_bevel(bezel, 0.04, 2)
        bezel.location = (0, ly, top)
        set_material(bezel, m["chrome"])
        bm = bmesh.new()
        bmesh.ops.create_uvsphere(bm, u_segments=32, v_segments=16, radius=0.25)
        bmesh.ops.delete(bm, geom=[v for v in bm.verts if v.co.z < -0.01], context="VERTS")
        lens = mesh_object("led_lens", bm, self.rig)
        lens.scale = (1.0, 1.0, 0.8)
        lens.location = (0, ly, top + 0.12)
        set_material(lens, self.lens)
        self.led_point = (0.0, ly, top + 0.12 + 0.2)

        # footswitch: washer, hex nut, bushing, stomp button
        fy = v_to_y(FS_V)
        z = top
        washer = mesh_object("fs_washer", prism_bmesh(circle(0.9, 64), -0.02, 0.08), self.rig)
        nut = mesh_object("fs_nut", prism_bmesh(circle(0.78, 6, phase=math.pi / 6), 0.08, 0.36, 0.97),
                          self.rig, smooth=False)
        add_bevel(nut, 0.05, 2)
        bushing = mesh_object("fs_bushing", prism_bmesh(circle(0.5, 48, flutes=40, depth=0.03), 0.36, 0.62),
                              self.rig)
        button = mesh_object("fs_button", prism_bmesh(circle(FS_TOP_R + 0.04, 64), 0.62, 1.18,
                                                      FS_TOP_R / (FS_TOP_R + 0.04)), self.rig)
        add_bevel(button, 0.12, 4)
        for o in (washer, nut, bushing, button):
            o.location = (0, fy, z)
            set_material(o, m["chrome"])
        self.fs_point = (0.0, fy, z + 1.18)

    def skin(self, spec):
        """Paints the pedal, with its name and knob labels, and tints knobs and LED lens."""
        decal = os.path.join(self.decal_dir, "decal_%s.png" % spec["name"])
        if not os.path.exists(decal):
            make_decal(spec, decal)
        key = spec["name"]
        if key not in self.paints:
            self.paints[key] = paint_material(spec, decal)
        self.body.data.materials[0] = self.paints[key]
        knob = self.knob_mat.node_tree.nodes["Principled BSDF"]
        knob.inputs["Base Color"].default_value = rgb(spec["knob"])
        lens = self.lens.node_tree.nodes["Principled BSDF"]
        lr, lg, lb, _ = rgb(spec["led"])
        lens.inputs["Base Color"].default_value = (lr * 0.22, lg * 0.22, lb * 0.22, 1)

    # -- pose --------------------------------------------------------------------------------
    def pose(self, frame):
        if frame == "rest":
            self.rig.location = (0, 0, 0)
            self.rig.rotation_euler = (0, 0, 0)
        else:
            r, c = int(frame[1]), int(frame[2])
            lift = LIFT_PX / (PX_PER_CM * math.cos(ELEVATION))
            self.rig.location = (0, 0, lift)
            self.rig.rotation_euler = ((r - 2) / 2.0 * TILT_ROW, (c - 2) / 2.0 * TILT_COL, 0.0)
        bpy.context.view_layer.update()

    def hull_world_points(self):
        pts = []
        depsgraph = bpy.context.evaluated_depsgraph_get()
        for obj in (self.body, self.plate):
            ev = obj.evaluated_get(depsgraph)
            me = ev.to_mesh()
            mw = obj.matrix_world
            pts += [mw @ v.co for v in me.vertices]
            ev.to_mesh_clear()
        return pts


# ---------------------------------------------------------------------------------------------
# Geometry of one pose

def convex_hull(points):
    pts = sorted(set(points))
    if len(pts) <= 2:
        return pts

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def outline8(points2d):
    """Eight outline points: the extreme hull points in eight directions, in clockwise order."""
    hull = convex_hull(points2d)
    out = []
    for k in range(8):
        a = math.radians(-135.0 + 45.0 * k)  # start at the top-left, clockwise on screen
        d = (math.cos(a), math.sin(a))
        out.append(max(hull, key=lambda p: p[0] * d[0] + p[1] * d[1]))
    return out


def r2(v):
    return [round(v[0], 2), round(v[1], 2)]


def frame_geometry(scene, cam, pedal):
    mw = pedal.rig.matrix_world
    rot = mw.to_3x3()

    def P(local):
        return project(scene, cam, mw @ Vector(local))

    def V(local_vec, origin):
        a = project(scene, cam, origin)
        b = project(scene, cam, origin + rot @ Vector(local_vec))
        return (b[0] - a[0], b[1] - a[1])

    knobs = []
    for k in pedal.knobs:
        face = mw @ Vector((k["x"], k["y"], k["face_z"]))
        base = mw @ Vector((k["x"], k["y"], BODY_H))
        c = project(scene, cam, face)
        ux = V((k["face_r"], 0, 0), face)
        uz = V((0, -k["face_r"], 0), face)  # towards the front edge: down the screen
        skirt = V((k["skirt_r"], 0, 0), base)
        knobs.append({"c": r2(c), "ux": r2(ux), "uz": r2(uz),
                      "base": r2(project(scene, cam, base)),
                      "rOuter": round(math.hypot(*skirt) * 1.08, 2), "s": k["s"]})

    screen = [r2(P((x, y, pedal.screen_z))) for x, y in pedal.screen_corners]
    led = r2(P(pedal.led_point))
    fs_c = P(pedal.fs_point)
    fs_r = math.hypot(*V((FS_TOP_R, 0, 0), mw @ Vector(pedal.fs_point))) * 2.0
    hull = outline8([tuple(project(scene, cam, p)) for p in pedal.hull_world_points()])
    return {"knobs": knobs, "screen": screen, "led": led,
            "fs": {"c": r2(fs_c), "r": round(fs_r, 2)}, "hull": [r2(p) for p in hull]}


def calibrate_camera(scene, cam, pedal):
    """Shifts the view so the rest enclosure's top edge lands on REST_HULL_TOP."""
    pedal.pose("rest")
    top = min(project(scene, cam, p)[1] for p in pedal.hull_world_points())
    cam.data.shift_y += (REST_HULL_TOP - top) / CANVAS_W
    bpy.context.view_layer.update()


# ---------------------------------------------------------------------------------------------
# Output

def set_border(scene, crop):
    r = scene.render
    if crop is None:
        r.use_border = False
        r.use_crop_to_border = False
        return
    x0, y0, x1, y1 = crop
    r.use_border = True
    r.use_crop_to_border = True
    r.border_min_x = x0 / CANVAS_W
    r.border_max_x = x1 / CANVAS_W
    r.border_min_y = (CANVAS_H - y1) / CANVAS_H
    r.border_max_y = (CANVAS_H - y0) / CANVAS_H


def finish_png(path, size):
    """Scales to the final size, smooths the shadow and quantises (Pillow, outside Blender)."""
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "finish_png.py"), path,
                    str(size[0]), str(size[1])], check=True)


def write_meta(path, frames):
    slots = [[round((i - 2.5) * SLOT_STEP, 4), 0] for i in range(6)]
    meta = {"frames": frames, "slots": slots, "crop": list(CROP), "canvas": [CANVAS_W, CANVAS_H]}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(meta, f, indent=1)
        f.write("\n")


def main():
    opts = parse_args()
    os.makedirs(opts["out"], exist_ok=True)
    t0 = time.time()
    scene = reset_scene()
    scene.cycles.samples = opts["samples"]
    mats = make_materials()
    make_world()
    make_lights()
    cam = make_camera()
    board_parts, catcher = build_board(mats)
    pedal = Pedal(mats)
    calibrate_camera(scene, cam, pedal)

    frames = {}
    for name in FRAME_NAMES:
        pedal.pose(name)
        frames[name] = frame_geometry(scene, cam, pedal)
    write_meta(os.path.join(opts["out"], "meta.json"), frames)
    print("meta.json written; rest hull", frames["rest"]["hull"], flush=True)
    if opts["meta_only"]:
        return

    pedal_objects = [o for o in scene.objects if o.parent == pedal.rig]

    if not opts["board_only"]:
        for o in board_parts:
            o.hide_render = True
        catcher.hide_render = False
        set_border(scene, CROP)
        scene.render.resolution_percentage = opts["percent"]
        # rest and g22 of every pedal first: the most seen pictures are done earliest
        order = sorted(opts["frames"], key=lambda n: (n != "rest", n != "g22", FRAME_NAMES.index(n)))
        for name in order:
            for p in opts["pedals"]:
                t = time.time()
                pedal.skin(PEDALS[p])
                pedal.pose(name)
                path = os.path.join(opts["out"], "p%d_%s.png" % (p, name))
                scene.render.filepath = path
                bpy.ops.render.render(write_still=True)
                finish_png(path, (CROP[2] - CROP[0], CROP[3] - CROP[1]))
                print("rendered %s in %.1f s (total %.0f s)" % (path, time.time() - t, time.time() - t0),
                      flush=True)

    if not opts["no_board"]:
        t = time.time()
        for o in board_parts:
            o.hide_render = False
        catcher.hide_render = True
        for o in pedal_objects:
            o.hide_render = True
        set_border(scene, None)
        scene.render.film_transparent = False
        scene.cycles.samples = max(opts["samples"], 24)
        scene.render.resolution_percentage = opts["percent"]
        path = os.path.join(opts["out"], "board.png")
        scene.render.filepath = path
        bpy.ops.render.render(write_still=True)
        finish_png(path, (CANVAS_W, CANVAS_H))
        print("rendered %s in %.1f s" % (path, time.time() - t), flush=True)

    print("skin done in %.0f s" % (time.time() - t0), flush=True)


main()
