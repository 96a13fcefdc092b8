// Splitting option and OBJ texts.
#pragma once

#include <string>
#include <vector>

// The pieces of text between separators: "1,,2" gives "1", "" and "2"; "" gives one empty piece.
inline std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return pieces;
        start = at + 1;
    }
}
