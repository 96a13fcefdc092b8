// How a run's messages name what its caller gave. The command line names an option with its
// text, quoted ("--range '2'"), and a vertex by its 1-based number in the model file; the Python
// module names its keyword arguments with their values as Python writes them ("range=2") and a
// vertex by its 0-based index into the array it came in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct Wording {
    // Keyword arguments (the Python module) rather than options (the command line).
    bool keywords = false;
    // With keywords: vertex v of the scene (0-based), named by the array it came from.
    std::function<std::string(int64_t v)> vertex;

    // An option named in passing: "--min-distance", or "min_distance".
    std::string Option(const std::string& option) const;
    // An option given with a value, as a message's subject: "--range '2'", or "range=2" (text as
    // the caller wrote it); with keywords, an empty text names the argument alone.
    std::string Given(const std::string& option, const std::string& text) const;
    // An option given one of its words: "--align 'normal'", or "align='normal'".
    std::string GivenWord(const std::string& option, const std::string& word) const;
    // A value in a message: "'2'", or "2".
    std::string Value(const std::string& text) const;
    // Vertex v of the model at path: "vertex 7 of a.obj", or as vertex names it.
    std::string Vertex(int64_t v, const std::string& path) const;
    // The surface --on picks, onText its items: "g:ground", or "the faces of on".
    std::string Surface(const std::string& onText) const;
    // The advice that --as-dialog allows a placement that wraps around, where the caller has it.
    std::string AsDialogAdvice() const;
};
