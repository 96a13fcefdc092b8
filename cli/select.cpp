#include "cli/select.h"

#include <algorithm>
#include <set>

#include "scene/text.h"

namespace {

// The names of one kind in a scene: a run's value and the names it stands for.
const std::vector<std::string>* NameList(const Scene& scene, SelectItem::Kind kind) {
    return kind == SelectItem::kObject ? &scene.objects : &scene.groups;
}

int32_t RunValue(const ElementRun& run, SelectItem::Kind kind) {
    return kind == SelectItem::kObject  ? run.object
           : kind == SelectItem::kGroup ? run.group
                                        : run.material;
}

// The names a value stands for: a group statement may name several groups.
std::vector<std::string> NamesOf(const Scene& scene, SelectItem::Kind kind, int32_t value) {
    if (kind == SelectItem::kMaterial) return {scene.materials[value].name};
    const std::string& text = (*NameList(scene, kind))[value];
    if (kind == SelectItem::kObject) return {text};
    std::vector<std::string> names;
    size_t start = text.find_first_not_of(" \t");
    while (start != std::string::npos) {
        const size_t end = text.find_first_of(" \t", start);
        names.push_back(text.substr(start, end - start));
        start = text.find_first_not_of(" \t", end);
    }
    return names;
}

size_t ValueCount(const Scene& scene, SelectItem::Kind kind) {
    return kind == SelectItem::kMaterial ? scene.materials.size() : NameList(scene, kind)->size();
}

// The option whose text is read: --select, or --on.
struct Items {
    const char* option;
    const std::string& text;
};

bool Refuse(const Items& items, const std::string& why, std::string* error) {
    *error = std::string(items.option) + " '" + Quoted(items.text) + "': " + why;
    return false;
}

// The prefixes a scene's format names its objects, groups and materials with.
std::string PrefixFor(const Scene& scene, SelectItem::Kind kind) {
    const bool obj = scene.format == ModelFormat::kObj;
    return kind == SelectItem::kMaterial ? "mtl"
           : kind == SelectItem::kObject ? (obj ? "o" : "node")
                                         : (obj ? "g" : "mesh");
}

// A name as UTF-8 (Latin1ToUtf8), so that a name typed in UTF-8 finds one that an older file
// wrote in Latin-1, and the other way round.
std::string AsUtf8(std::string name) {
    Latin1ToUtf8(&name);
    return name;
}

// Marks every descendant of a marked node too (parents: each node's parent or -1; the nodes
// form trees), as picking a group in a modeler picks what it holds.
void WithDescendants(const std::vector<int32_t>& parents, std::vector<bool>* marked) {
    std::vector<bool> done(marked->size(), false);
    std::vector<int32_t> line; // a node and its parents up to the first one known
    for (size_t node = 0; node < parents.size(); ++node) {
        int32_t at = static_cast<int32_t>(node);
        for (; at >= 0 && !done[at] && !(*marked)[at]; at = parents[at])
            line.push_back(at);
        const bool inside = at >= 0 && (*marked)[at];
        for (int32_t n : line) {
            (*marked)[n] = inside;
            done[n] = true;
        }
        line.clear();
    }
}

// Marks the runs whose value of kind names item.name (for a node, those of its descendants
// too).
bool MatchRuns(const SelectItem& item, const Items& text, const Scene& scene,
               std::vector<bool>* runs, std::string* error) {
    const std::string prefix = PrefixFor(scene, item.kind);
    if (item.prefix != prefix)
        return Refuse(text,
                      item.prefix + ": does not name anything in " +
                          (scene.format == ModelFormat::kObj ? "an OBJ" : "a glTF") +
                          " model; use " + prefix + ":",
                      error);
    std::vector<bool> matches(ValueCount(scene, item.kind), false);
    std::set<std::string> known;
    bool any = false;
    const std::string wanted = AsUtf8(item.name);
    for (size_t value = 0; value < matches.size(); ++value)
        for (const std::string& name : NamesOf(scene, item.kind, static_cast<int32_t>(value))) {
            known.insert(name);
            if (AsUtf8(name) == wanted) matches[value] = any = true;
        }
    if (!any) {
        std::string list;
        int shown = 0;
        for (const std::string& name : known) {
            if (shown++ == 10) {
                list += ", ...";
                break;
            }
            list += (list.empty() ? "" : ", ") + Quoted(name, 40);
        }
        return Refuse(text,
                      "the model has no " + prefix + ":" + Quoted(item.name, 40) +
                          (known.empty() ? " (it names none)" : "; it has " + list),
                      error);
    }
    if (item.kind == SelectItem::kObject) WithDescendants(scene.objectParents, &matches);
    runs->assign(scene.runs.size(), false);
    for (size_t r = 0; r < scene.runs.size(); ++r) {
        const int32_t value = RunValue(scene.runs[r], item.kind);
        (*runs)[r] = value >= 0 && matches[value];
    }
    return true;
}

// The elements of run r, first and end.
void RunElements(const Scene& scene, size_t r, uint32_t* first, uint32_t* end) {
    *first = scene.runs[r].firstElement;
    *end = r + 1 < scene.runs.size() ? scene.runs[r + 1].firstElement
                                     : static_cast<uint32_t>(scene.ElementCount());
}

// Marks the vertices of the elements whose value of kind names item.name.
bool SelectByName(const SelectItem& item, const Items& text, const Scene& scene,
                  std::vector<bool>* picked, std::string* error) {
    std::vector<bool> runs;
    if (!MatchRuns(item, text, scene, &runs, error)) return false;
    for (size_t r = 0; r < scene.runs.size(); ++r) {
        if (!runs[r]) continue;
        uint32_t first, end;
        RunElements(scene, r, &first, &end);
        for (uint32_t c = scene.start[first]; c < scene.start[end]; ++c)
            (*picked)[scene.cornerVertex[c]] = true;
    }
    return true;
}

// Marks the vertices that index items and all pick.
bool PickIndices(const SelectItem& item, const Items& text, const Scene& scene,
                 std::vector<bool>* picked, std::string* error) {
    if (item.kind == SelectItem::kAll) {
        picked->assign(scene.vertexCount, true);
        return true;
    }
    if (item.last >= scene.vertexCount)
        return Refuse(text,
                      "index " + std::to_string(item.last) + " is out of range (the model has " +
                          std::to_string(scene.vertexCount) + " vertices, numbered from 0)",
                      error);
    std::fill(picked->begin() + item.first, picked->begin() + item.last + 1, true);
    return true;
}

} // namespace

bool SelectVertices(const std::vector<SelectItem>& items, const std::string& text,
                    const Scene& scene, std::vector<uint32_t>* selection, std::string* error) {
    const Items option = {"--select", text};
    std::vector<bool> picked(scene.vertexCount, false);
    for (const SelectItem& item : items) {
        const bool named = item.kind != SelectItem::kAll && item.kind != SelectItem::kIndices;
        if (!(named ? SelectByName(item, option, scene, &picked, error)
                    : PickIndices(item, option, scene, &picked, error)))
            return false;
    }
    selection->clear();
    for (int64_t v = 0; v < scene.vertexCount; ++v)
        if (picked[v]) selection->push_back(static_cast<uint32_t>(v));
    return true;
}

bool SelectFaces(const std::vector<SelectItem>& items, const std::string& text, const Scene& scene,
                 std::vector<uint32_t>* faces, std::string* error) {
    const Items option = {"--on", text};
    std::vector<bool> picked(scene.vertexCount, false), runs(scene.runs.size(), false);
    for (const SelectItem& item : items) {
        const bool named = item.kind != SelectItem::kAll && item.kind != SelectItem::kIndices;
        std::vector<bool> matched;
        if (named && !MatchRuns(item, option, scene, &matched, error)) return false;
        if (!named && !PickIndices(item, option, scene, &picked, error)) return false;
        for (size_t r = 0; r < matched.size(); ++r)
            runs[r] = runs[r] || matched[r];
    }
    faces->clear();
    for (size_t r = 0; r < scene.runs.size(); ++r) {
        if (scene.runs[r].kind != ElementKind::kFace) continue;
        uint32_t first, end;
        RunElements(scene, r, &first, &end);
        for (uint32_t e = first; e < end; ++e) {
            bool all = scene.CornerCount(e) > 0;
            for (uint32_t c = scene.start[e]; c < scene.start[e + 1] && all; ++c)
                all = picked[scene.cornerVertex[c]];
            if (runs[r] || all) faces->push_back(e);
        }
    }
    return true;
}
