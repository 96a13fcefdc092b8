// The options of the placements beyond the plug-in's: --on, --min-distance, --copies fill,
// --scale, --align, --up and --anchor, read into Request::placement.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "cli/request.h"

// The option texts as given.
struct PlacementTexts {
    std::string on, minDistance, scale, align, up, anchor;
};

// Adds the options to app, their texts going to texts.
void AddPlacementOptions(CLI::App* app, PlacementTexts* texts);

// Reads the options app parsed into request->placement (request's other values already read).
// Refuses, with one line naming the option: a value out of its bounds or not of its words; any
// of them with --engine host or --as-dialog (the plug-in has none of them); --min-distance,
// --copies fill, --align normal, --anchor base and --up without --on; --range and --reference
// with --on; --copies fill without a --min-distance above 0.
bool ReadPlacementOptions(const CLI::App& app, const PlacementTexts& texts,
                          const std::string& copiesText, Request* request, std::string* error);
