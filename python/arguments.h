// The Python module's keyword arguments read into the tool's request, each checked as the Python
// value it is: a whole number where the run takes whole numbers, a finite real where it takes
// reals, one of its words where it takes words. TypeError for a value of the wrong type,
// ValueError, naming the argument with its value as Python writes it, for one out of bounds.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "cli/request.h"

namespace py = pybind11;

// place()'s arguments besides its arrays.
struct PlaceArguments {
    py::object copies, rotate, range, reference, seed, unitScale, scale, minDistance, align, up,
        anchor;
    bool on = false; // on was given: the copies stand on a surface
};

// Reads arguments into request (whose wording names keyword arguments), and settles the
// placement as the tool does (SettlePlacement). request->placement.on must name the surface's
// vertices already when on is given.
void ReadPlaceArguments(const PlaceArguments& arguments, Request* request);

// The tool's command line for run(model, output, **options): each option's value checked as
// place() checks it where the tool takes a number (unless as_dialog asks for the dialog's
// readings of texts), then written as the text the tool reads; True gives the bare flag, False
// and None leave the option out, a str is the tool's own text. TypeError for a keyword that is
// not one of the tool's options, as Python words it.
std::vector<std::string> CommandLine(const py::object& model, const py::object& output,
                                     const py::kwargs& options);
