#!/usr/bin/env python3
"""Writes a small world for the loamwick viewer from nothing but the data format page.

    python3 handmade_world.py DIR

DIR then holds data/ (the directory archive: map, meshes, textures, shaders and the five
resource lists) and two working directories, low/ and medium/, each with its config.xml.
Start the viewer in one of them and press F1 for the map, F2 for the height map.

Only the standard library is used: every byte is written here with struct, as
docs/data-formats.md describes it; the page walks through this script as its worked example.
"""

import math
import os
import struct
import sys

# ---------------------------------------------------------------------------------------------
# Files


def write(root, name, data):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode) as out:
        out.write(data)


# ---------------------------------------------------------------------------------------------
# Textures: uncompressed DDS, A8R8G8B8 (one 32-bit word per texel: blue, green, red, alpha bytes)

DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH, DDSD_PITCH, DDSD_PIXELFORMAT = 0x1, 0x2, 0x4, 0x8, 0x1000
DDPF_ALPHAPIXELS, DDPF_RGB = 0x1, 0x40
DDSCAPS_COMPLEX, DDSCAPS_TEXTURE = 0x8, 0x1000
DDSCAPS2_CUBEMAP, DDSCAPS2_ALL_FACES = 0x200, 0xFC00


def dds(width, height, faces, cube_map=False):
    """faces: one list of rows per face (one face for a plain texture), each row a list of
    (red, green, blue, alpha) texels; the first row of the list is the first row of the file."""
    header = struct.pack(
        "<4s7I44x",
        b"DDS ",
        124,                                                   # header size
        DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT,
        height,
        width,
        width * 4,                                             # pitch: bytes of one row
        0,                                                     # depth
        0)                                                     # mipmap count
    header += struct.pack(
        "<2I4s5I",
        32,                                                    # pixel format size
        DDPF_RGB | DDPF_ALPHAPIXELS,
        b"\0\0\0\0",                                           # no FourCC
        32,                                                    # bits per texel
        0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)        # red, green, blue, alpha masks
    caps = DDSCAPS_TEXTURE | (DDSCAPS_COMPLEX if cube_map else 0)
    caps2 = DDSCAPS2_CUBEMAP | DDSCAPS2_ALL_FACES if cube_map else 0
    header += struct.pack("<5I", caps, caps2, 0, 0, 0)
    assert len(header) == 128
    pixels = bytearray()
    for rows in faces:
        for row in rows:
            for red, green, blue, alpha in row:
                pixels += bytes((blue, green, red, alpha))
    return header + bytes(pixels)


def picture(width, height, colour):
    return [[colour(x, y) for x in range(width)] for y in range(height)]


def checker(a, b, cells):
    return lambda x, y: a if ((x // cells) + (y // cells)) % 2 == 0 else b


def ground_texel(x, y):
    green = checker((70, 140, 50, 255), (95, 165, 60, 255), 4)(x, y)
    # A darker row and column at texture coordinate 0 show where each tile begins.
    return (40, 80, 30, 255) if x == 0 or y == 0 else green


def stone_texel(x, y):
    return checker((128, 120, 110, 255), (150, 142, 130, 255), 2)(x, y)


def water_texel(x, y):
    return (40, 90 + 10 * (y % 4), 170 + 10 * (x % 3), 255)


def crate_texel(x, y):
    edge = x in (0, 15) or y in (0, 15) or x == y or x == 15 - y
    return (90, 55, 25, 255) if edge else (170, 120, 60, 255)


def sky_face(face):
    # Faces in file order +X, -X, +Y, -Y, +Z, -Z; the sky box looks up the +Y face overhead.
    if face == 2:
        return picture(8, 8, lambda x, y: (90, 140, 230, 255))
    if face == 3:
        return picture(8, 8, lambda x, y: (60, 70, 60, 255))
    return picture(8, 8, lambda x, y: (120 + 10 * y, 160 + 8 * y, 235, 255))


# ---------------------------------------------------------------------------------------------
# Meshes: q3d files with texture coordinates, normal and position per vertex (vertex options 0)

SUB_MESH_RECORD = 172


def q3d(vertices, triangles, material):
    """vertices: ((u, v), (nx, ny, nz), (x, y, z)); triangles: index triples, counter-clockwise
    seen from the side the normal points to; one sub-mesh with the given material name."""
    vertex_size = 32                      # 2 + 3 + 3 floats
    indices = [i for triangle in triangles for i in triangle]
    header_offset = 28
    vertex_offset = header_offset + 37
    index_offset = vertex_offset + len(vertices) * vertex_size
    sub_mesh_offset = index_offset + len(indices) * 4
    data = struct.pack("<4sI16xI", b"q3dx", 1, header_offset)
    data += struct.pack("<9IB", len(vertices), vertex_size, vertex_offset,
                        len(indices), 4, index_offset,
                        1, SUB_MESH_RECORD, sub_mesh_offset,
                        0)                # vertex options
    for (u, v), normal, position in vertices:
        data += struct.pack("<2f3f3f", u, v, *normal, *position)
    data += struct.pack("<%dI" % len(indices), *indices)
    low = [min(p[2][axis] for p in vertices) for axis in range(3)]
    high = [max(p[2][axis] for p in vertices) for axis in range(3)]
    data += struct.pack("<I128s3f3f4I", 0, material.encode("utf-8"), *low, *high,
                        min(indices), max(indices), 0, len(indices))
    return data


def floor_tile():
    """The floor of every tile, in the tile's own frame: the mesh's x axis is the world's up
    (its normal), its z axis runs along world x from 0 to 3, its y axis from 1.5 down to -1.5
    along world y. Texture coordinates follow world x and y across the tile."""
    up = (1.0, 0.0, 0.0)
    corners = [(0.0, 0.0), (3.0, 0.0), (3.0, 3.0), (0.0, 3.0)]   # (world x, world y) in the tile
    vertices = [((wx / 3.0, wy / 3.0), up, (0.0, 1.5 - wy, wx)) for wx, wy in corners]
    return q3d(vertices, [(0, 1, 2), (0, 2, 3)], "floor")


def crate(size, height):
    s = size / 2.0
    faces = [  # normal, then four corners counter-clockwise seen from outside
        ((0, 0, 1), [(-s, -s, height), (s, -s, height), (s, s, height), (-s, s, height)]),
        ((0, 0, -1), [(-s, s, 0), (s, s, 0), (s, -s, 0), (-s, -s, 0)]),
        ((1, 0, 0), [(s, -s, 0), (s, s, 0), (s, s, height), (s, -s, height)]),
        ((-1, 0, 0), [(-s, s, 0), (-s, -s, 0), (-s, -s, height), (-s, s, height)]),
        ((0, 1, 0), [(s, s, 0), (-s, s, 0), (-s, s, height), (s, s, height)]),
        ((0, -1, 0), [(-s, -s, 0), (s, -s, 0), (s, -s, height), (-s, -s, height)]),
    ]
    uvs = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]
    vertices, triangles = [], []
    for normal, corners in faces:
        first = len(vertices)
        vertices += [(uv, tuple(float(c) for c in normal), corner) for uv, corner in zip(uvs, corners)]
        triangles += [(first, first + 1, first + 2), (first, first + 2, first + 3)]
    return q3d(vertices, triangles, "crate")


# ---------------------------------------------------------------------------------------------
# The map: 72-byte header, then the tile bytes, the object records and the light records

TILES = [  # row y = 0 first; 0 water, 1 to 230 ground, 231 to 254 lowered ground, 255 nothing
    [1, 1, 1, 1],
    [1, 231, 231, 1],
    [1, 1, 0, 1],
    [1, 1, 1, 255],
]
OBJECT_RECORD, LIGHT_RECORD = 104, 24


def start_map(objects, lights, ambient):
    width, height = len(TILES[0]), len(TILES)
    tile_offset = 72
    object_offset = tile_offset + width * height
    light_offset = object_offset + len(objects) * OBJECT_RECORD
    data = struct.pack("<4s11I", b"gorv", width, height, tile_offset, 0,
                       OBJECT_RECORD, len(objects), object_offset, 0, 0, 0,
                       LIGHT_RECORD)
    data += struct.pack("<2IB3x3f", len(lights), light_offset, 0, *ambient)
    assert len(data) == 72
    data += bytes(t for row in TILES for t in row)
    for name, position, degrees in objects:
        # The reader drops the name's first two characters.
        data += struct.pack("<80s3f3f", ("./" + name).encode("utf-8"), *position, *degrees)
    for position, colour in lights:
        data += struct.pack("<3f3f", *position, *colour)
    return data


def height_map(size):
    """Luminance is the height (0 to 255 for 0 to 32 units), alpha the second texture's share;
    pixel (x, y) stands at world (x, y): a hill in the middle."""
    header = struct.pack("<4s7I44x", b"DDS ", 124,
                         DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT,
                         size, size, size * 2, 0, 0)
    header += struct.pack("<2I4s5I", 32, DDPF_RGB | DDPF_ALPHAPIXELS, b"\0\0\0\0", 16,
                          0x00FF, 0, 0, 0xFF00)
    header += struct.pack("<5I", DDSCAPS_TEXTURE, 0, 0, 0, 0)
    pixels = bytearray()
    centre = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            distance = math.hypot(x - centre, y - centre)
            pixels += bytes((int(255 * math.exp(-(distance / 18.0) ** 2)), 255))
    return header + bytes(pixels)


# ---------------------------------------------------------------------------------------------
# XML


def element(name, *children):
    return "<%s>%s</%s>" % (name, "".join(children), name)


def leaf(name, text):
    return "<%s>%s</%s>" % (name, text, name)


def document(root):
    return '<?xml version="1.0" encoding="utf-8"?>\n' + root + "\n"


def file_texture(name, target="2d_texture", mipmap_filter="linear", wrap="repeat"):
    wraps = leaf("wrap_s", wrap) + leaf("wrap_t", wrap)
    return element("file-texture", leaf("name", name), leaf("file_name", name),
                   leaf("formats", "RGBA8"), leaf("target", target),
                   leaf("mag_filter", "linear"), leaf("min_filter", "linear"),
                   leaf("mipmap_filter", mipmap_filter), leaf("anisotropic_filter", "1"),
                   leaf("mipmap_count", "9999"), wraps)


def simple_material(texture, lightning=True):
    return element("simple-material", leaf("texture_name", texture),
                   leaf("transparent", "false"), leaf("lightning", "true" if lightning else "false"))


def shader_material(shader, parameters):
    passes = "".join(element(p, leaf("shader", shader), element("parameters", *parameters))
                     for p in ("selection", "shadow_caster", "shadow_reciever", "no_shadow_reciever"))
    return element("shader-material", passes)


def compound_material(name, low, medium="", high=""):
    blend = element("blend", leaf("color_mode", "add"), leaf("alpha_mode", "add"),
                    leaf("source_color_function", "one"), leaf("dest_color_function", "zero"),
                    leaf("source_alpha_function", "one"), leaf("dest_alpha_function", "zero"),
                    leaf("color", "0 0 0 0"))
    surface = element("surface", leaf("emission", "0 0 0 1"), leaf("ambient", "1 1 1 1"),
                      leaf("diffuse", "1 1 1 1"), leaf("specular", "0 0 0 1"),
                      leaf("shininess", "1"))
    qualities = element("qualities", element("low", low), element("medium", medium),
                        element("high", high))
    return element("compound-material", leaf("name", name), blend, surface,
                   leaf("reflection", "true"), leaf("shadow_caster", "true"), qualities)


EXTENSIONS = [
    "GL_EXT_abgr", "GL_ARB_texture_float", "GL_EXT_framebuffer_object",
    "GL_EXT_framebuffer_blit", "GL_EXT_framebuffer_multisample", "GL_EXT_packed_depth_stencil",
    "GL_EXT_texture_compression_latc", "GL_EXT_texture_compression_s3tc",
    "GL_EXT_texture_filter_anisotropic", "GL_ATI_texture_compression_3dc", "GL_EXT_blend_color",
    "GL_EXT_blend_func_separate", "GL_EXT_blend_minmax", "GL_NV_blend_square",
    "GL_EXT_blend_subtract", "GL_SGIS_generate_mipmap", "GL_ARB_point_parameters",
    "GL_EXT_secondary_color", "GL_ARB_shadows", "GL_EXT_stencil_wrap",
    "GL_ARB_texture_env_crossbar", "GL_EXT_texture_lod_bias", "GL_ARB_texture_mirrored_repeat",
    "GL_ARB_occlusion_query", "GL_ARB_vertex_buffer_object", "GL_ARB_texture_non_power_of_two",
]


def config(quality, shaders):
    return document(element(
        "config",
        element("archives", leaf("dir", "../data")),
        element("opengl_extensions", *(leaf(name, "true") for name in EXTENSIONS)),
        element("quality", leaf("material_quality", quality),
                leaf("use_shaders", "true" if shaders else "false"),
                leaf("use_reflections", "false"), leaf("use_shadows", "false")),
        element("resources", leaf("meshs", "meshs.xml"), leaf("textures", "textures.xml"),
                leaf("materials", "materials.xml"), leaf("shaders", "shaders.xml"),
                leaf("frame-buffers", "frame-buffers.xml"))))


# The object's transform reaches the program as three rows (world_matrix_triple_vec4); the
# vertex arrays come in as gl_Vertex and gl_MultiTexCoord0.
TINTED_VERTEX = """#version 110
uniform vec4 world[3];
varying vec2 uv;

void main()
{
	vec4 p = vec4(gl_Vertex.xyz, 1.0);
	vec3 w = vec3(dot(world[0], p), dot(world[1], p), dot(world[2], p));
	uv = gl_MultiTexCoord0.xy;
	gl_Position = gl_ModelViewProjectionMatrix * vec4(w, 1.0);
}
"""

TINTED_FRAGMENT = """#version 110
uniform sampler2D diffuse_map;
uniform vec4 tint;
varying vec2 uv;

void main()
{
	gl_FragColor = texture2D(diffuse_map, uv) * tint;
}
"""


def write_world(root):
    data = os.path.join(root, "data")
    write(data, "textures/ground.dds", dds(16, 16, [picture(16, 16, ground_texel)]))
    write(data, "textures/stone.dds", dds(8, 8, [picture(8, 8, stone_texel)]))
    write(data, "textures/water.dds", dds(8, 8, [picture(8, 8, water_texel)]))
    write(data, "textures/crate.dds", dds(16, 16, [picture(16, 16, crate_texel)]))
    write(data, "textures/sky.dds", dds(8, 8, [sky_face(f) for f in range(6)], cube_map=True))
    write(data, "terrain/map.dds", height_map(66))

    write(data, "3dobjects/structures/wall1.q3d", floor_tile())
    write(data, "3dobjects/props/crate.q3d", crate(1.5, 1.5))
    write(data, "maps/startmap.gvx", start_map(
        objects=[("3dobjects/props/crate.q3d", (7.5, 4.5, 0.0), (0.0, 0.0, 30.0))],
        lights=[((7.5, 4.5, 3.0), (2.0, 1.6, 1.0))],
        ambient=(0.3, 0.3, 0.3)))
    write(data, "shaders/tinted.vert", TINTED_VERTEX)
    write(data, "shaders/tinted.frag", TINTED_FRAGMENT)

    meshes = ["3dobjects/structures/wall1.q3d", "3dobjects/props/crate.q3d"]
    write(data, "meshs.xml", document(element(
        "meshs", *(element("mesh", leaf("name", m), leaf("file_name", m)) for m in meshes))))
    write(data, "textures.xml", document(element(
        "textures",
        *(file_texture(t) for t in ("textures/ground.dds", "textures/stone.dds",
                                     "textures/water.dds", "textures/crate.dds")),
        file_texture("textures/sky.dds", "cube_map_texture", "none", "clamp_to_edge"),
        element("render-texture", leaf("name", "reflection_map"), leaf("formats", "RGBA8"),
                leaf("mag_filter", "linear"), leaf("min_filter", "linear"),
                leaf("anisotropic_filter", "1"), leaf("wrap_s", "clamp_to_edge"),
                leaf("wrap_t", "clamp_to_edge")))))
    tinted = shader_material("tinted", [
        element("auto_parameter", leaf("name", "world"), leaf("auto_type", "world_matrix_triple_vec4")),
        element("auto_parameter", leaf("name", "diffuse_map"), leaf("auto_type", "texture_2d"),
                leaf("texture", "textures/ground.dds")),
        element("constant_parameter", leaf("name", "tint"), leaf("type", "vec4"),
                leaf("values", "1 0.85 0.7 1"))])
    write(data, "materials.xml", document(element(
        "materials",
        compound_material("tiles/tile1.bmp", simple_material("textures/ground.dds"), tinted),
        compound_material("tiles/tile231.bmp", simple_material("textures/stone.dds")),
        compound_material("water", simple_material("textures/water.dds")),
        compound_material("3dobjects/props/crate", simple_material("textures/crate.dds")),
        compound_material("sky box", simple_material("textures/sky.dds", lightning=False)),
        compound_material("terrain", simple_material("textures/ground.dds")))))
    write(data, "shaders.xml", document(element(
        "shaders", element("shader", leaf("name", "tinted"),
                           element("files", leaf("vertex_shader", "shaders/tinted.vert"),
                                   leaf("fragment_shader", "shaders/tinted.frag")),
                           element("parameters")))))
    write(data, "frame-buffers.xml", document(element(
        "frame-buffers", element("framebuffer", leaf("name", "reflection"), leaf("width", "512"),
                                 leaf("height", "512"), element("depth_texture"),
                                 element("color_textures", leaf("texture", "reflection_map"))))))

    write(root, "low/config.xml", config("low", shaders=False))
    write(root, "medium/config.xml", config("medium", shaders=True))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: handmade_world.py DIR")
    write_world(sys.argv[1])
