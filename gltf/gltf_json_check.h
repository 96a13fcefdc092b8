// The checks that a glTF document's JSON passes before anything else reads it: how deep it
// nests, its numbers, its version and required extensions, and every index and enumeration
// against its range, so that no later reading can take a value for another (the model keeps
// indices as int) or allocate by a count that no model of this tool can have.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// The most deeply nested a document's arrays and objects may be.
const int kMaxJsonDepth = 256;

// The list under key of object, or an empty one when object is no object or has no list there.
const nlohmann::ordered_json& JsonList(const nlohmann::ordered_json& object, const char* key);

// Parses a document's JSON text, refusing nesting deeper than kMaxJsonDepth before parsing and
// numbers beyond the range of a double. Empty or the reason.
std::string ParseGltfJson(const std::string& text, nlohmann::ordered_json* document);

// Checks a parsed document: glTF 2.0 (1.0 is named as such); every extension it requires is
// one this tool supports; every member that glTF requires of a buffer, buffer view, accessor
// (sparse too), primitive, skin, animation sampler, camera and light is there, and an image is
// in a buffer view or at a uri; every index refers to an element of its list and every
// enumeration (mode, componentType, type, target, filters, wraps) is one of its values; counts,
// byte offsets, lengths and strides are within their ranges (strides multiples of 4) and an
// accessor's count within the model limits (request.h); a node's matrix, rotation, scale and
// translation are 16, 4, 3 and 3 numbers, a material's base colour and emissive factors 4 and 3.
// Empty or the reason, naming the element ("accessor 2: bufferView 4294967296 does not
// exist").
std::string CheckGltfJson(const nlohmann::ordered_json& document);
