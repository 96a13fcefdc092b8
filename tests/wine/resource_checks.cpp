/*
 * Reads the plug-in's dialog template, string table and version resource back out of a module and
 * compares them, field by field, with fixed expectations. CheckParamsTemplate walks the extended
 * dialog template with one ResourceReader cursor: the header and the font, then one control record
 * for each row of kControls, in order. Each control record starts on a 4-byte boundary counted
 * from the start of the template. CheckStringsAndVersion loads string IDS_TOO_FEW, looks up its
 * string block in the neutral language, and reads the fixed and string parts of the version
 * resource from the file at path. A mismatch goes to Fail and the walk goes on, so one run reports
 * every control that differs.
 */
#include "tests/wine/resource_checks.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/resource_ids.h"
#include "tests/wine/wine_host.h"

// Reads the parts of a resource one after the other, 16-bit words at a time.
struct ResourceReader {
    // The read position. Each method moves it past what it read, so the calls must follow the
    // template's field order exactly.
    const uint8_t* at;

    uint16_t Word() {
        // memcpy avoids a type-punned or unaligned read. The word is taken in the machine's byte
        // order.
        uint16_t value;
        std::memcpy(&value, at, 2);
        at += 2;
        return value;
    }
    uint32_t Dword() {
        // The low word is read in its own statement because the order in which two Word() calls in
        // one expression run is unspecified. For example, words 0x0002 then 0x0001 give
        // 0x00010002.
        const uint32_t low = Word();
        return low | static_cast<uint32_t>(Word()) << 16;
    }
    int16_t Short() { return static_cast<int16_t>(Word()); }
    uint8_t Byte() { return *at++; }
    // A zero-terminated UTF-16 text, kept as its low bytes (the texts are all ASCII).
    std::string Text() {
        std::string text;
        // The terminating zero word is consumed too. An empty text is a single zero word. A
        // character above 0xFF keeps only its low byte.
        for (uint16_t c = Word(); c; c = Word())
            text += static_cast<char>(c);
        return text;
    }
    // A name or an ordinal: ordinals come back as "#n".
    std::string NameOrOrdinal() {
        // This peeks without advancing. A first word of 0xFFFF marks an ordinal, so the marker and
        // the number are then read as two words; any other value is the first character of a text.
        uint16_t first;
        std::memcpy(&first, at, 2);
        if (first == 0xFFFF) {
            Word();
            // For example, words 0xFFFF and 0x0080 give "#128".
            return "#" + std::to_string(Word());
        }
        return Text();
    }
    void AlignToDword(const uint8_t* base) {
        // Padding is counted from base, not from the absolute address. For example, at offset 6
        // two bytes are skipped to reach 8.
        while ((at - base) % 4)
            ++at;
    }
};

// The system's ordinals for its control classes, by name.
static std::string ClassName(const std::string& nameOrOrdinal) {
    // These three ordinals become the class names used in kControls. Any other "#n" passes through
    // unchanged.
    if (nameOrOrdinal == "#128") return "BUTTON";
    if (nameOrOrdinal == "#129") return "EDIT";
    if (nameOrOrdinal == "#130") return "STATIC";
    // Names given as text are upper-cased in ASCII, so "Edit" in a template matches "EDIT".
    std::string upper = nameOrOrdinal;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// One expected control record of the parameters template; the coordinates are in dialog units.
struct ControlRow {
    int id;
    const char* className;
    const char* text; // null: an about line, any text of our own
    short x, y, cx, cy;
    uint32_t style;
};

// Row i is compared with the i-th control record, so a template with the same controls in another
// order fails.
static const ControlRow kControls[25] = {
    {102, "EDIT", "", 87, 8, 40, 12, 0x50812000},
    {113, "EDIT", "", 8, 40, 40, 12, 0x50812001},
    {119, "EDIT", "", 56, 40, 40, 12, 0x50812001},
    {120, "EDIT", "", 104, 40, 40, 12, 0x50812001},
    {104, "EDIT", "", 8, 72, 40, 12, 0x50810001},
    {105, "EDIT", "", 56, 72, 40, 12, 0x50810001},
    {106, "EDIT", "", 104, 72, 40, 12, 0x50810001},
    {1, "BUTTON", "OK", 100, 160, 48, 14, 0x50010300},
    {2, "BUTTON", "Cancel", 48, 160, 48, 14, 0x50010300},
    {101, "BUTTON", "Generate Range", 4, 56, 144, 32, 0x50020007},
    {118, "BUTTON", "Random Rotate", 4, 24, 144, 32, 0x50020007},
    {114, "BUTTON", "Generate Objects", 4, 0, 144, 24, 0x50020007},
    {103, "STATIC", "Number of Objects", 23, 12, 60, 8, 0x50000000},
    {115, "STATIC", "R/L", 8, 64, 40, 8, 0x50000001},
    {116, "STATIC", "F/B", 60, 64, 36, 8, 0x50000001},
    {117, "STATIC", "U/D", 104, 64, 40, 8, 0x50000001},
    {107, "STATIC", "Frame1", 4, 92, 144, 64, 0x50000012},
    {108, "STATIC", "Spindrv 0.210", 8, 96, 136, 8, 0x50000000},
    {109, "STATIC", nullptr, 8, 104, 136, 16, 0x50000000},
    {110, "STATIC", nullptr, 8, 120, 136, 8, 0x50000000},
    {111, "STATIC", nullptr, 8, 128, 132, 8, 0x50000000},
    {112, "STATIC", nullptr, 8, 136, 136, 16, 0x50000000},
    {121, "STATIC", "X", 8, 32, 40, 8, 0x50000001},
    {122, "STATIC", "Y", 56, 32, 40, 8, 0x50000001},
    {123, "STATIC", "Z", 104, 32, 40, 8, 0x50000001},
};

// Lookups ask for the neutral language only, so a resource kept under another language alone is
// not found.
static const WORD kNeutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);

static const uint8_t* FindNeutral(HMODULE module, LPCSTR type, LPCSTR name) {
    // Returns the resource's bytes, or null at whichever of the find and load steps fails first.
    HRSRC found = FindResourceExA(module, type, name, kNeutral);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    return loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
}

void CheckParamsTemplate(HMODULE module) {
    // Type 5 is RT_DIALOG.
    const uint8_t* base = FindNeutral(module, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(IDD_PARAMS));
    CHECK(base != nullptr);
    // Without the template there is nothing to walk; the CHECK above has already recorded the
    // failure.
    if (!base) return;
    ResourceReader r = {base};
    CHECK_EQ(1, r.Word());      // version
    CHECK_EQ(0xFFFF, r.Word()); // an extended template
    CHECK_EQ(0u, r.Dword());    // help id
    // Extended style, then style, each compared as a whole dword.
    CHECK_EQ(0x00000401u, r.Dword());
    CHECK_EQ(0x90C028C4u, r.Dword());
    // count drives the control loop below, which is also bounded by 25, so a larger count never
    // reads past kControls.
    const int count = r.Word();
    CHECK_EQ(25, count);
    const short box[4] = {r.Short(), r.Short(), r.Short(), r.Short()};
    CHECK_EQ(0, box[0]);
    CHECK_EQ(0, box[1]);
    CHECK_EQ(151, box[2]);
    CHECK_EQ(177, box[3]);
    CHECK_EQ("", r.NameOrOrdinal()); // menu
    CHECK_EQ("", r.NameOrOrdinal()); // window class
    CHECK_EQ("Spindrove", r.Text());
    // Point size and weight come first; the italic and charset fields are single bytes, and the
    // face name follows them directly.
    CHECK_EQ(8, r.Word());
    CHECK_EQ(400, r.Word());
    CHECK_EQ(0, r.Byte()); // not italic
    CHECK_EQ(1, r.Byte()); // DEFAULT_CHARSET
    CHECK_EQ("MS Sans Serif", r.Text());
    // Alignment comes before every record, including the first one, which follows the face name.
    for (int i = 0; i < count && i < 25; ++i) {
        const ControlRow& row = kControls[i];
        r.AlignToDword(base);
        // The fields are read in DLGITEMTEMPLATEEX order: help id, extended style, style, the
        // rectangle, then a dword id.
        const uint32_t helpId = r.Dword(), exStyle = r.Dword(), style = r.Dword();
        const short x = r.Short(), y = r.Short(), cx = r.Short(), cy = r.Short();
        const uint32_t id = r.Dword();
        // Passing the class through ClassName lets ordinal and named classes compare alike.
        const std::string className = ClassName(r.NameOrOrdinal());
        const std::string text = r.NameOrOrdinal();
        // extra counts bytes of creation data. They are skipped so that the next record is found,
        // yet any nonzero count still fails.
        const uint16_t extra = r.Word();
        r.at += extra;
        const std::string where = "control " + std::to_string(i + 1) + ": ";
        // A row with null text accepts any text except an empty one.
        if (static_cast<int>(id) != row.id || className != row.className ||
            (row.text ? text != row.text : text.empty()) || x != row.x || y != row.y ||
            cx != row.cx || cy != row.cy || style != row.style || exStyle || helpId || extra)
            Fail(__FILE__, __LINE__,
                 where + "id " + std::to_string(id) + " " + className + " '" + text + "' at " +
                     std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(cx) + "x" +
                     std::to_string(cy) + " style " + std::to_string(style) + " exstyle " +
                     std::to_string(exStyle) + " help " + std::to_string(helpId) + " extra " +
                     std::to_string(extra) + "; expected id " + std::to_string(row.id));
    }
}

// A string of the version resource, in its first translation.
static std::string VersionString(const std::vector<char>& info, const char* name) {
    // The Translation value holds pairs of language and code page; only the first pair is used.
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    UINT size = 0;
    // Here size is in bytes, so fewer than four means there is no whole pair.
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &size) ||
        size < sizeof *translation)
        return "(no translation)";
    char path[128];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation->language,
                  translation->codePage, name);
    char* value = nullptr;
    if (!VerQueryValueA(info.data(), path, reinterpret_cast<void**>(&value), &size))
        return "(missing)";
    // value points into info; it is copied into the returned string while info is still alive.
    return value;
}

void CheckStringsAndVersion(HMODULE module, const char* path) {
    // text starts empty, so a failed load compares as ''.
    char text[256] = "";
    LoadStringA(module, IDS_TOO_FEW, text, sizeof text);
    // If IDS_TOO_FEW is 101, its block is 101 / 16 + 1 = 7 of type 6 (RT_STRING), looked up next
    // in the neutral language only.
    CHECK_EQ("Too few vertices are selected for this operation", std::string(text));
    // Strings are kept in blocks of 16.
    CHECK(FindNeutral(module, MAKEINTRESOURCEA(6), MAKEINTRESOURCEA(IDS_TOO_FEW / 16 + 1)));

    // The size call returns 0 when the file has no version resource. That leaves info empty and
    // skips the remaining checks.
    std::vector<char> info(GetFileVersionInfoSizeA(path, nullptr));
    CHECK(!info.empty());
    if (info.empty() || !GetFileVersionInfoA(path, 0, static_cast<DWORD>(info.size()), info.data()))
        return;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    // The query "\" gives the fixed VS_FIXEDFILEINFO block.
    CHECK(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &size));
    if (fixed) {
        CHECK_EQ(0x00010000u, static_cast<unsigned>(fixed->dwFileVersionMS));
        CHECK_EQ(0u, static_cast<unsigned>(fixed->dwFileVersionLS));
    }
    CHECK_EQ("0.210", VersionString(info, "FileVersion"));
    CHECK_EQ("0.210", VersionString(info, "ProductVersion"));
    CHECK_EQ("Spindrove", VersionString(info, "ProductName"));
    CHECK_EQ("Spindrv", VersionString(info, "InternalName"));
}
