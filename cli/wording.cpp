#include "cli/wording.h"

#include <algorithm>

#include "scene/text.h"

std::string Wording::Option(const std::string& option) const {
    if (!keywords) return option;
    std::string name = option.substr(option.find_first_not_of('-'));
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

std::string Wording::Given(const std::string& option, const std::string& text) const {
    if (!keywords) return option + " '" + Quoted(text) + "'";
    return text.empty() ? Option(option) : Option(option) + "=" + Quoted(text);
}

std::string Wording::GivenWord(const std::string& option, const std::string& word) const {
    return keywords ? Option(option) + "='" + Quoted(word) + "'" : Given(option, word);
}

std::string Wording::Value(const std::string& text) const {
    return keywords ? Quoted(text) : "'" + Quoted(text) + "'";
}

std::string Wording::Vertex(int64_t v, const std::string& path) const {
    if (keywords && vertex) return vertex(v);
    return "vertex " + std::to_string(v + 1) + " of " + Quoted(path);
}

std::string Wording::Surface(const std::string& onText) const {
    return keywords ? "the faces of on" : Quoted(onText);
}

std::string Wording::AsDialogAdvice() const {
    return keywords ? "" : " (--as-dialog allows it, as the plug-in does)";
}
