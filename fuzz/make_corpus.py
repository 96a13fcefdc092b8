#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora (fuzz/corpus/TARGET/NAME) from the cases of the tests and
one input for each class of hostile host record. Run it again after changing a case here; the
input layouts are described at the top of each fuzzer's source."""

import base64
import json
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
INT_MIN, INT_MAX = -(2**31), 2**31 - 1
NAN, INF = float("nan"), float("inf")
SUBNORMAL = 1.2928895955193162e-309


def write(target, name, data):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def clear(target):
    folder = HERE / "corpus" / target
    for old in folder.glob("*") if folder.exists() else []:
        old.unlink()


# Readings: flags, scale (double), text. Cases of the integer and range reading tests.
READING_CASES = {
    "integer_digits": (1000, "10"),
    "integer_then_letters": (1000, "12abc"),
    "integer_point": (1000, "1.9"),
    "integer_exponent": (1000, "1e3"),
    "integer_space_minus": (1000, " -7"),
    "integer_plus": (1000, "+5"),
    "no_number": (1000, "abc"),
    "lone_minus": (1000, "-"),
    "empty": (1000, ""),
    "integer_wraps": (1000, "4294967306"),
    "integer_min": (1000, "-2147483648"),
    "range_half": (1000, "-1.5"),
    "range_comma": (1000, "2,5"),
    "range_small": (1000, "0.0004"),
    "range_exponent_without_digits": (1000, "1e"),
    "range_leading_point": (1000, ".5"),
    "range_inf_text": (1000, "inf"),
    "range_nan_text": (1000, "nan"),
    "range_hexadecimal": (1000, "0x10"),
    "range_029_at_100": (100, "0.29"),
    "range_081_at_3_7": (3.7, "0.81"),
    "range_beyond_32_bits": (1000, "4294967.306"),
    "range_beyond_64_bits": (1000, "-1e300"),
    "range_fifteen_characters": (1000, "000000000001.50"),
    "scale_zero": (0, "1.5"),
    "scale_negative": (-1000, "1.5"),
    "scale_nan": (NAN, "1.5"),
    "scale_infinite": (INF, "1.5"),
    "scale_subnormal": (SUBNORMAL, "1e300"),
}

# Texts: flags, scale, integer, range, then a transfer buffer of 7 fields of 16 bytes.
TEXT_SCALES = {
    "scale_1000": 1000,
    "scale_3_7": 3.7,
    "scale_half": 0.5,
    "scale_one": 1,
    "scale_zero": 0,
    "scale_negative": -25,
    "scale_infinite": INF,
    "scale_nan": NAN,
    "scale_1e12": 1e12,
    "scale_1e_minus_9": 1e-9,
    "scale_subnormal": SUBNORMAL,
}
EDITED_TEXTS = ["-3", "720", "45", "", "-2", "2", "0.5"]


def fields(texts):
    return b"".join(t.encode().ljust(16, b"\0")[:16] for t in texts)


# Run: flags, seed, selected count, scale, reference, 7 parameters, [texts], vertices, faces.
MOVE_TABLE, THROUGH_TEXTS, SELECTED_FROM_INPUT, MOVE_REFERENCE = 1, 8, 16, 32
TRUNCATE_BY_MODE, SINGLE_PRECISION = 64, 128


def rounding(mode):
    return mode << 1


def run_input(vertices, params, flags=0, seed=1, selected=0, scale=1000.0, ref=(0, 0, 0),
              texts=None, faces=(), times=1):
    data = struct.pack("<BIid3i7i", flags, seed, selected, scale, *ref, *params)
    if flags & THROUGH_TEXTS:
        data += fields(texts or [""] * 7)
    data += struct.pack("<BB", len(vertices), times - 1)
    for x, y, z, mark in vertices:
        data += struct.pack("<b3i", mark, x, y, z)
    data += struct.pack("<B", len(faces))
    for face in faces:
        data += struct.pack("<B", len(face)) + bytes(corner + 1 for corner in face)
    return data


def run_cases():
    pair = [(0, 0, 0, 1), (1000, 2000, 3000, 1)]
    twenty = [(i * 37 - 300, i * i, 1000 - i * 11, 1 if i % 3 == 0 else 0) for i in range(20)]
    wide = [(i * 7, 1000 - i, i * i, 1) for i in range(255)]
    every_mark = [(i * 10, -i, i * i, mark) for i, mark in enumerate([1, 0, 2, -1, 127, -128, 1])]
    return {
        # The run's tests.
        "fixed_seed_worked_by_hand": run_input(
            [(0, 0, 0, 1), (2000, 0, 0, 1), (5, 5, 5, 0), (6, 6, 6, 2)],
            (1, 0, 0, 90, 1000, 3, 0), ref=(10, 20, -5)),
        "copies_zero": run_input([(1, 2, 3, 1), (4, 5, 6, 0)], (0, 45, 45, 45, 1000, 1000, 1000),
                                 faces=[(0, 1)]),
        "copies_negative": run_input([(1, 2, 3, 1)], (-1, 45, 45, 45, 1000, 1000, 1000)),
        "copies_int_min": run_input([(1, 2, 3, 1)], (INT_MIN, 45, 45, 45, 1000, 1000, 1000)),
        "copies_int_max": run_input(pair, (INT_MAX, 0, 0, 0, 0, 0, 0)),
        "all_zero_parameters": run_input([(0, 0, 0, 1), (3, 1, -2, 1)], (2, 0, 0, 0, 0, 0, 0),
                                         ref=(100, 200, 300)),
        "limits_multiples_of_180": run_input(pair, (1, 180, 360, -540, 0, 0, 0)),
        "limit_of_one": run_input(pair, (1, 1, 0, 0, 0, 0, 0)),
        "odd_range_of_three": run_input([(7, 7, 7, 1)], (16, 0, 0, 0, 3, 3, 3), seed=12345),
        "reference_moved_during_copies": run_input([(5, 5, 5, 1)], (3, 0, 0, 0, 0, 0, 0),
                                                   flags=MOVE_REFERENCE, ref=(1000, 0, 0)),
        "every_copy_from_the_original": run_input(
            [(10, 20, 30, 1), (50, 60, 70, 1), (90, 90, 90, 0)], (4, 90, 90, 90, 500, 500, 500),
            seed=99),
        "coordinates_wrap": run_input(
            [(INT_MAX, 0, 0, 1), (INT_MAX, 0, 0, 1), (INT_MIN, 0, 0, 1)], (1, 0, 0, 0, 0, 0, 0)),
        "moved_copy_wraps": run_input([(INT_MIN, 0, 0, 1), (INT_MAX, 0, 0, 1)],
                                      (1, 0, 0, 0, 0, 0, 0), ref=(10, 0, 0)),
        "table_moved_on_every_copy": run_input(twenty, (16, 90, 45, 179, 3000, 2000, 1000),
                                               flags=MOVE_TABLE, seed=4242),
        # Selected counts that disagree with the marks.
        "selected_fewer_than_marks": run_input(
            [(i * 100, 0, 0, 1) for i in range(5)], (1, 0, 0, 0, 0, 0, 0),
            flags=SELECTED_FROM_INPUT, selected=2),
        "selected_more_than_marks": run_input(pair, (3, 0, 0, 0, 0, 0, 0),
                                              flags=SELECTED_FROM_INPUT, selected=7),
        "selected_int_max": run_input([(8, 8, 8, 1)], (1, 0, 0, 0, 0, 0, 0),
                                      flags=SELECTED_FROM_INPUT, selected=INT_MAX),
        "selected_negative": run_input([(1, 2, 3, 1)], (5, 90, 90, 90, 1000, 1000, 1000),
                                       flags=SELECTED_FROM_INPUT, selected=-1),
        "selected_int_min": run_input([(1, 2, 3, 1)], (5, 90, 90, 90, 1000, 1000, 1000),
                                      flags=SELECTED_FROM_INPUT, selected=INT_MIN),
        "selected_without_marks": run_input([(1, 2, 3, 0), (4, 5, 6, 2)], (5, 0, 0, 0, 0, 0, 0),
                                            flags=SELECTED_FROM_INPUT, selected=3),
        "empty_table_selected": run_input([], (5, 0, 0, 0, 0, 0, 0), flags=SELECTED_FROM_INPUT,
                                          selected=1),
        # Marks of every kind, a full table, faces over any index.
        "marks_of_every_value": run_input(every_mark, (3, 45, 45, 45, 100, 100, 100)),
        "full_table": run_input([(i, -i, i * 3, 1 if i % 2 else 5) for i in range(255)],
                                (2, 30, 0, 170, 50, 50, 50)),
        "copies_beyond_a_batch": run_input(wide, (3, 30, 60, 90, 500, 500, 500), times=3,
                                           flags=MOVE_TABLE),
        "copies_beyond_a_batch_truncated_by_mode": run_input(
            wide, (3, 30, 60, 90, 500, 500, 500), times=3, flags=TRUNCATE_BY_MODE | rounding(2)),
        "faces_over_any_index": run_input(
            [(0, 0, 0, 1), (1, 0, 0, 1), (0, 1, 0, 1), (9, 9, 9, 0)], (2, 0, 0, 0, 0, 0, 0),
            faces=[(0, 1, 2), (0, 1, 3), (2, 254), (-1, 0), (), (1, 1, 1, 1, 1, 1, 1, 1)]),
        # Reference points, ranges and limits at the 32-bit extremes.
        "reference_int_min": run_input(pair, (2, 0, 0, 0, 1000, 1000, 1000),
                                       ref=(INT_MIN, INT_MIN, INT_MIN)),
        "reference_int_max": run_input(pair, (2, 0, 0, 0, 1000, 1000, 1000),
                                       ref=(INT_MAX, INT_MAX, INT_MAX)),
        "ranges_int_min": run_input(pair, (3, 0, 0, 0, INT_MIN, INT_MIN, INT_MIN)),
        "ranges_int_max": run_input(pair, (3, 0, 0, 0, INT_MAX, INT_MAX, INT_MAX)),
        "limits_int_min": run_input(pair, (3, INT_MIN, INT_MIN, INT_MIN, 0, 0, 0)),
        "limits_int_max": run_input(pair, (3, INT_MAX, INT_MAX, INT_MAX, 0, 0, 0)),
        "extreme_coordinates_turned": run_input(
            [(INT_MAX, INT_MIN, INT_MAX, 1), (INT_MIN, INT_MAX, INT_MIN, 1)],
            (4, 179, 179, 179, 0, 0, 0)),
        # Parameters through the texts at unusable and extreme unit scales.
        "texts_defaults_at_1000": run_input(pair, (0,) * 7, flags=THROUGH_TEXTS),
        "texts_scale_zero": run_input(pair, (0,) * 7, flags=THROUGH_TEXTS, scale=0.0),
        "texts_scale_negative": run_input(pair, (0,) * 7, flags=THROUGH_TEXTS, scale=-1000.0),
        "texts_scale_nan": run_input(pair, (0,) * 7, flags=THROUGH_TEXTS, scale=NAN),
        "texts_scale_infinite": run_input(pair, (0,) * 7, flags=THROUGH_TEXTS, scale=INF),
        "texts_scale_minus_infinite": run_input(pair, (0,) * 7, flags=THROUGH_TEXTS,
                                                scale=-INF),
        "texts_scale_1e12": run_input(pair, (0,) * 7, flags=THROUGH_TEXTS, scale=1e12,
                                      texts=["", "", "", "", "1e300", "-2.5", "abc"]),
        "texts_edited": run_input(pair, (0,) * 7, flags=THROUGH_TEXTS, scale=3.7,
                                  texts=["4294967306", "720", "45", "-7", "0.81", "-2", "2,5"]),
        # The thread's rounding mode.
        "rounding_downward": run_input(twenty, (3, 90, 45, 179, 3000, 2000, 1000),
                                       flags=rounding(1)),
        "rounding_upward": run_input(twenty, (3, 90, 45, 179, 3000, 2000, 1000),
                                     flags=rounding(2) | MOVE_TABLE),
        "rounding_toward_zero": run_input(twenty, (3, 90, 45, 179, 3000, 2000, 1000),
                                          flags=rounding(3)),
        "truncated_by_mode": run_input(twenty, (3, 90, 45, 179, 3000, 2000, 1000),
                                       flags=TRUNCATE_BY_MODE | rounding(1)),
        "single_precision": run_input(twenty, (3, 90, 45, 179, 3000, 2000, 1000),
                                      flags=SINGLE_PRECISION),
        "single_precision_truncated_by_mode": run_input(
            twenty, (3, 90, 45, 179, 3000, 2000, 1000),
            flags=SINGLE_PRECISION | TRUNCATE_BY_MODE | rounding(3)),
    }


# Model texts: the cases of the OBJ reading tests and the bundled sample.
OBJ_CASES = {
    "every_form": "v 1 2 3\nv 4 5 6 # trailing comment\n\nvt 0 0\nvn 0 0 1\ng part\n"
                  "v 7 8 9 1.0\r\nv -1.5 0.25 1e-3 0.5 0.5 0.5\nf 1 2 3\nusemtl x\n"
                  "f 1/1 2/1/1 3//1 4\nf -1 -2 -3\n",
    "lone_cr": "v 0 0 0\rv 1 0 0\rv 0 1 0\rf 1 2 3\r",
    "double": "v 1234567.891 -0.000123456789 2147483.647\n",
    "too_few_numbers": "v 1 2\n",
    "not_a_number": "v 1 x 3\n",
    "infinite": "v 1 2 3 inf\n",
    "short_face": "v 1 2 3\nv 1 2 3\nf 1 2\n",
    "face_ahead": "v 1 2 3\nv 1 2 3\nf 1 2 3\n",
    "face_zero": "v 1 2 3\nf 1 0 1\n",
    "face_back_too_far": "v 1 2 3\nf 1 -2 1\n",
    "face_texture_word": "v 1 2 3\nf 1/x 1 1\n",
    "unknown_statement": "v 1 2 3\nbogus 1\n",
    "no_vertices": "# nothing\n",
    "zero_byte": "v 1 2 3\n\0",
}


def data_uri(data, kind="application/octet-stream"):
    return "data:%s;base64,%s" % (kind, base64.b64encode(data).decode())


def glb(document, binary):
    text = json.dumps(document).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    chunks = struct.pack("<II", len(text), 0x4E4F534A) + text
    if binary:
        chunks += struct.pack("<II", len(binary), 0x004E4942) + binary
    return b"glTF" + struct.pack("<II", 2, 12 + len(chunks)) + chunks


def triangle(**primitive):
    """One triangle's document and its buffer: positions, then indices 0, 1, 2."""
    data = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0) + struct.pack("<3H", 0, 1, 2) + b"\0\0"
    document = {
        "asset": {"version": "2.0"},
        "buffers": [{"byteLength": len(data)}],
        "bufferViews": [{"buffer": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                      {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}],
        "meshes": [{"primitives": [dict({"attributes": {"POSITION": 0}}, **primitive)]}],
        "nodes": [{"mesh": 0}],
        "scenes": [{"nodes": [0]}],
    }
    return document, data


# glTF models: the samples, as GLB and as text with their data inside, and small documents that
# use what the reading takes: indices, modes, sparse accessors, morph targets, skins, nodes.
def gltf_cases():
    samples = HERE.parent / "samples"
    plinth = json.loads((samples / "plinth.gltf").read_text())
    plinth["buffers"][0]["uri"] = data_uri((samples / "plinth.bin").read_bytes())
    plinth["images"][0]["uri"] = data_uri((samples / "plinth.png").read_bytes(), "image/png")
    cases = {"plinth_glb": (samples / "plinth.glb").read_bytes(),
             "plinth_text": json.dumps(plinth).encode()}
    document, data = triangle(indices=1)
    cases["indexed_glb"] = glb(document, data)
    document["buffers"][0]["uri"] = data_uri(data)
    cases["indexed_text"] = json.dumps(document).encode()
    document, data = triangle(mode=5)
    document["accessors"][0]["sparse"] = {
        "count": 1, "indices": {"bufferView": 1, "componentType": 5123},
        "values": {"bufferView": 0, "byteOffset": 12}}
    document["meshes"][0]["primitives"][0]["targets"] = [{"POSITION": 0}]
    document["meshes"][0]["weights"] = [0.5]
    document["nodes"] = [{"mesh": 0, "skin": 0, "children": [1]},
                         {"rotation": [0, 0, 0, 1], "scale": [1, 2, 1], "translation": [1, 0, 0]}]
    document["skins"] = [{"joints": [1]}]
    document["meshes"][0]["primitives"][0]["attributes"].update({"JOINTS_0": 2, "WEIGHTS_0": 3})
    document["accessors"] += [{"componentType": 5121, "count": 3, "type": "VEC4"},
                              {"componentType": 5126, "count": 3, "type": "VEC4"}]
    cases["sparse_morph_skin_glb"] = glb(document, data)
    return cases


def main():
    for target in ("readings_fuzzer", "texts_fuzzer", "run_fuzzer", "obj_fuzzer", "gltf_fuzzer"):
        clear(target)
    for name, (scale, text) in READING_CASES.items():
        write("readings_fuzzer", name, struct.pack("<Bd", 0, scale) + text.encode())
    write("readings_fuzzer", "comma_locale", struct.pack("<Bd", 1, 1000) + b"1.5")
    for name, scale in TEXT_SCALES.items():
        write("texts_fuzzer", name,
              struct.pack("<Bdii", 0, scale, 10, 1000) + fields(EDITED_TEXTS))
    write("texts_fuzzer", "extremes", struct.pack("<Bdii", 0, 1e-9, INT_MIN, INT_MAX)
          + b"9" * 112)
    write("texts_fuzzer", "comma_locale", struct.pack("<Bdii", 1, 1000, -3, 1500)
          + fields(["1.5"] * 7))
    for name, data in run_cases().items():
        write("run_fuzzer", name, data)
    for name, text in OBJ_CASES.items():
        write("obj_fuzzer", name, text.encode())
    write("obj_fuzzer", "rocket", (HERE.parent / "samples" / "rocket.obj").read_bytes())
    for name, data in gltf_cases().items():
        write("gltf_fuzzer", name, data)


if __name__ == "__main__":
    main()
