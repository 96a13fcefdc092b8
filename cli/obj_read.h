// Reading a Wavefront OBJ model: its vertices (displayed units) and its faces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ObjModel {
    std::vector<double> coordinates;         // x, y, z of each vertex in file order
    std::vector<int32_t> vertexLines;        // the line number of each vertex
    std::vector<std::vector<int32_t>> faces; // 0-based vertex indices, in file order
};

// Reads path with tinyobjloader (double precision, faces kept as polygons). Vertex and face
// lines are checked first: a vertex takes 3, 4, 6 or 7 numbers; a face takes 3 to 255
// references (v, v/vt, v//vn or v/vt/vn) to vertices defined before it (negative: counted back
// from the last); only known OBJ statements may appear. False with a one-line error naming the
// file (and the line) otherwise, or when the file cannot be read.
bool ReadObjModel(const std::string& path, ObjModel* model, std::string* error);

// The same for a model's whole text, already in memory; name stands for the file in errors.
bool ReadObjText(const std::string& text, const std::string& name, ObjModel* model,
                 std::string* error);
