// The plug-in as the host meets it: Spindrv.dll loaded by the test host and called through
// _Orvane on a reference host's record, with the dialog driven while it is open. The system
// calls that the user sees or hears (the message box, the cursor, the beep) are watched through
// the plug-in's own import table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "contract/duplicate_params.h"
#include "engine/duplicate.h"
#include "host/reference_host.h"
#include "plugin/resource_ids.h"
#include "tests/wine/pe_checks.h"
#include "tests/wine/resource_checks.h"
#include "tests/wine/wine_host.h"

// _Orvane as the host declares it: its result is the one byte in AL.
typedef uint8_t (*OrvaneFunction)(HWND parent, int32_t reserved, HostRecord* record);

// The 64-bit plug-in of this build, from SPINDROVE_PLUGIN.
static const char* PluginPath() {
    const char* path = std::getenv("SPINDROVE_PLUGIN");
    return path ? path : "Spindrv.dll";
}

// What the plug-in asked of the system during a call. (What the pointer shows is not read: it
// depends on where the display's pointer happens to be.)
struct SystemCalls {
    std::vector<UINT> beeps;
    std::vector<HCURSOR> cursorsSet;
    std::vector<HCURSOR> cursorsReplaced; // what each SetCursor returned
    struct Box {
        HWND owner;
        std::string text, caption;
        UINT type;
        WORD language;
    };
    std::vector<Box> boxes;
};
static SystemCalls Seen;

static decltype(&MessageBoxExA) RealMessageBoxExA = nullptr;

static BOOL WINAPI WatchMessageBeep(UINT type) {
    Seen.beeps.push_back(type);
    return TRUE; // the virtual display has no speaker
}
static HCURSOR WINAPI WatchSetCursor(HCURSOR cursor) {
    Seen.cursorsSet.push_back(cursor);
    const HCURSOR replaced = SetCursor(cursor);
    Seen.cursorsReplaced.push_back(replaced);
    return replaced;
}
static int WINAPI WatchMessageBoxExA(HWND owner, LPCSTR text, LPCSTR caption, UINT type,
                                     WORD language) {
    Seen.boxes.push_back(
        {owner, text ? text : "(null)", caption ? caption : "(null)", type, language});
    return RealMessageBoxExA(owner, text, caption, type, language);
}

// Loads a plug-in file and watches its calls of MessageBeep, SetCursor and MessageBoxExA.
static OrvaneFunction LoadPlugin(const char* path) {
    HMODULE plugin = LoadLibraryA(path);
    CHECK(plugin != nullptr);
    if (!plugin) {
        std::printf("cannot load %s (error %lu)\n", path, GetLastError());
        std::exit(1);
    }
    CHECK(ReplaceImport(plugin, "user32.dll", "MessageBeep",
                        reinterpret_cast<void*>(WatchMessageBeep)));
    CHECK(
        ReplaceImport(plugin, "user32.dll", "SetCursor", reinterpret_cast<void*>(WatchSetCursor)));
    RealMessageBoxExA = reinterpret_cast<decltype(&MessageBoxExA)>(ReplaceImport(
        plugin, "user32.dll", "MessageBoxExA", reinterpret_cast<void*>(WatchMessageBoxExA)));
    CHECK(RealMessageBoxExA != nullptr);
    return reinterpret_cast<OrvaneFunction>(
        reinterpret_cast<void*>(GetProcAddress(plugin, "_Orvane")));
}

static OrvaneFunction Orvane() {
    static OrvaneFunction orvane = LoadPlugin(PluginPath());
    return orvane;
}

static HCURSOR SystemCursor(LPCSTR id) {
    return LoadCursorA(nullptr, id);
}

// A host model: vertices 0-2 selected and joined by a face, vertex 3 not selected.
static void MakeModel(ReferenceHost& host) {
    host.AddVertex(1000, 0, 0, 1);
    host.AddVertex(0, 2000, 0, 1);
    host.AddVertex(0, 0, 3000, 1);
    host.AddVertex(-7, 8, -9, 0);
    host.AddFace({0, 1, 2});
    host.refX = 5000;
    host.refY = -3000;
    host.refZ = 700;
}

struct Snapshot {
    std::vector<int32_t> values; // x, y, z and mark of every vertex
    size_t faces;
    bool operator==(const Snapshot& o) const { return values == o.values && faces == o.faces; }
};

static Snapshot Take(const ReferenceHost& host) {
    Snapshot snapshot = {{}, host.faces.size()};
    for (int32_t i = 0; i < host.vertexCount; ++i) {
        const HostVertex& v = host.Vertex(i);
        snapshot.values.insert(snapshot.values.end(), {v.x, v.y, v.z, v.mark});
    }
    return snapshot;
}

static std::string Show(const Snapshot& s) {
    std::string text = std::to_string(s.values.size() / 4) + " vertices:";
    for (size_t i = 0; i < s.values.size(); ++i)
        text += (i % 4 ? "," : " ") + std::to_string(s.values[i]);
    return text + "; " + std::to_string(s.faces) + " faces";
}

// Calls _Orvane for host's record with the cross cursor set (not the system's usual arrow, so
// that a cursor put back from nowhere shows), and drives the dialog or message box that the call
// opens. Returns the call's result.
static int CallPlugin(ReferenceHost& host, const std::function<void(HWND)>& drive,
                      HWND parent = HostWindow()) {
    Seen = SystemCalls();
    SetCursor(SystemCursor(IDC_CROSS));
    HostRecord* record = host.Record();
    return RunWithDialog([&] { return static_cast<int>(Orvane()(parent, 0x5EED, record)); }, drive);
}

static void ClickButton(HWND dialog, int id) {
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// Types the seven texts of the parameters dialog and presses OK.
static void ConfirmWith(HWND dialog, const char* const texts[7]) {
    for (int i = 0; i < 7; ++i)
        TypeInto(GetDlgItem(dialog, kParamsEditIds[i]), texts[i]);
    ClickButton(dialog, IDOK);
}

// The open dialog is the plug-in's parameters dialog, owned by the host's window, and the wait
// cursor was put up before it.
static void CheckParamsDialogIsUp(HWND dialog, HWND owner = HostWindow()) {
    CHECK_EQ(owner, GetWindow(dialog, GW_OWNER));
    CHECK_EQ("Spindrv 0.210", ItemText(dialog, 108));
    CHECK_EQ("10", ItemText(dialog, IDC_COPIES));
    CHECK_EQ(1u, Seen.cursorsSet.size());
    if (!Seen.cursorsSet.empty()) CHECK_EQ(SystemCursor(IDC_WAIT), Seen.cursorsSet[0]);
}

// After a call that showed the wait cursor: it was put up once, in place of the cross, and then
// the cursor it replaced was set again.
static void CheckCursorPutBack() {
    CHECK_EQ(2u, Seen.cursorsSet.size());
    if (Seen.cursorsSet.size() != 2) return;
    CHECK_EQ(SystemCursor(IDC_WAIT), Seen.cursorsSet[0]);
    CHECK_EQ(SystemCursor(IDC_CROSS), Seen.cursorsReplaced[0]);
    CHECK_EQ(Seen.cursorsReplaced[0], Seen.cursorsSet[1]);
}

// After a confirmed call: result 1, one exclamation beep, and the cursor put back.
static void CheckConfirmed(int result) {
    CHECK_EQ(1, result);
    CHECK_EQ(1u, Seen.beeps.size());
    if (!Seen.beeps.empty()) CHECK_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), Seen.beeps[0]);
    CheckCursorPutBack();
}

static void CheckUnchanged(const Snapshot& before, const ReferenceHost& host) {
    const Snapshot after = Take(host);
    if (!(before == after))
        Fail(__FILE__, __LINE__, "model changed: " + Show(before) + " became " + Show(after));
}

WINE_CASE(nothing_selected_shows_the_information_box_and_returns_0) {
    ReferenceHost host;
    MakeModel(host);
    for (int i = 0; i < 3; ++i)
        host.SetMark(i, 0);
    const Snapshot before = Take(host);
    char path[MAX_PATH] = "";
    Orvane(); // loaded
    GetModuleFileNameA(GetModuleHandleA("Spindrv.dll"), path, sizeof path);
    CHECK(std::strstr(path, "Spindrv.dll") != nullptr);

    const int result = CallPlugin(host, [&](HWND box) {
        CHECK_EQ(std::string(path), WindowText(box));
        CHECK_EQ(HostWindow(), GetWindow(box, GW_OWNER));
        CHECK(Seen.cursorsSet.empty()); // no wait cursor before the box
        SendMessageA(box, WM_COMMAND, IDOK, 0);
    });
    CHECK_EQ(0, result);
    CHECK_EQ(1u, Seen.boxes.size());
    if (!Seen.boxes.empty()) {
        const SystemCalls::Box& box = Seen.boxes[0];
        CHECK_EQ(HostWindow(), box.owner);
        CHECK_EQ("Too few vertices are selected for this operation", box.text);
        CHECK_EQ(std::string(path), box.caption);
        CHECK_EQ(static_cast<UINT>(MB_OK | MB_ICONINFORMATION), box.type);
        CHECK_EQ(0, box.language);
    }
    CHECK(Seen.cursorsSet.empty());
    CHECK(Seen.beeps.empty());
    CheckUnchanged(before, host);
}

WINE_CASE(a_plugin_path_longer_than_255_characters_is_cut_for_the_caption) {
    // A copy of the plug-in under a 258-character path: its own module, watched like the first.
    char folder[MAX_PATH] = "";
    GetTempPathA(sizeof folder, folder);
    std::string path = std::string(folder) + "Spindrv";
    path += std::string(258 - path.size() - 4, 'x') + ".dll";
    CHECK(CopyFileA(PluginPath(), path.c_str(), FALSE));
    const OrvaneFunction orvane = LoadPlugin(path.c_str());

    ReferenceHost host;
    host.AddVertex(1, 2, 3, 0);
    Seen = SystemCalls();
    HostRecord* record = host.Record();
    const int result =
        RunWithDialog([&] { return static_cast<int>(orvane(HostWindow(), 0, record)); },
                      [&](HWND box) {
                          CHECK_EQ(path.substr(0, 255), WindowText(box));
                          SendMessageA(box, WM_COMMAND, IDOK, 0);
                      });
    CHECK_EQ(0, result);
    CHECK_EQ(1u, Seen.boxes.size());
    if (!Seen.boxes.empty()) CHECK_EQ(path.substr(0, 255), Seen.boxes[0].caption);
}

WINE_CASE(cancel_returns_0_and_puts_the_cursor_back) {
    ReferenceHost host;
    MakeModel(host);
    for (int i = 1; i < 3; ++i)
        host.SetMark(i, 0); // one vertex selected passes the check
    const Snapshot before = Take(host);
    const int result = CallPlugin(host, [](HWND dialog) {
        CheckParamsDialogIsUp(dialog);
        TypeInto(GetDlgItem(dialog, IDC_COPIES), "5");
        ClickButton(dialog, IDCANCEL);
    });
    CHECK_EQ(0, result);
    CHECK(Seen.boxes.empty());
    CHECK(Seen.beeps.empty());
    CheckCursorPutBack();
    CheckUnchanged(before, host);
}

WINE_CASE(ok_without_turns_or_ranges_centres_each_copy_on_the_reference_point) {
    ReferenceHost host;
    MakeModel(host);
    const char* const texts[7] = {"2", "0", "0", "0", "0", "0", "0"};
    const int result = CallPlugin(host, [&](HWND dialog) {
        CheckParamsDialogIsUp(dialog);
        ConfirmWith(dialog, texts);
    });
    CheckConfirmed(result);
    // The centroid is (333.33.., 666.66.., 1000); each difference truncates toward zero, then
    // the reference point (5000, -3000, 700) is added.
    const int32_t copy[3][3] = {{5666, -3666, -300}, {4667, -1667, -300}, {4667, -3666, 2700}};
    const Snapshot after = Take(host);
    std::vector<int32_t> expected = {1000, 0, 0, 0, 0, 2000, 0, 0, 0, 0, 3000, 0, -7, 8, -9, 0};
    for (int c = 0; c < 2; ++c)
        for (const auto& v : copy)
            expected.insert(expected.end(), {v[0], v[1], v[2], c == 1 ? 1 : 0});
    CHECK_EQ(Show(Snapshot{expected, 3}), Show(after));
}

// The same model run by this program's own engine with seed and the given parameters.
static Snapshot RunHere(uint32_t seed, const DuplicateParamSet& params) {
    ReferenceHost host;
    MakeModel(host);
    Generator generator;
    SeedRandom(generator, seed);
    RunDuplication(*host.Record(), params, generator);
    return Take(host);
}

WINE_CASE(ok_makes_the_copies_that_the_clock_seeded_run_makes) {
    ReferenceHost host;
    MakeModel(host);
    const char* const texts[7] = {"3", "30", "45", "90", "2.00", "1.00", "0.5"};
    const std::time_t start = std::time(nullptr);
    const int result = CallPlugin(host, [&](HWND dialog) { ConfirmWith(dialog, texts); });
    const std::time_t end = std::time(nullptr);
    CheckConfirmed(result);
    CHECK_EQ(13, host.vertexCount);
    // The run seeds from the clock: one second of the call must give exactly this model.
    const Snapshot after = Take(host);
    bool matched = false;
    for (std::time_t second = start; second <= end && !matched; ++second)
        matched = RunHere(static_cast<uint32_t>(second), {3, 30, 45, 90, 2000, 1000, 500}) == after;
    if (!matched) Fail(__FILE__, __LINE__, "no second of the call gives " + Show(after));
}

WINE_CASE(ok_with_0_copies_returns_1_and_changes_nothing) {
    ReferenceHost host;
    MakeModel(host);
    const Snapshot before = Take(host);
    const char* const texts[7] = {"0", "90", "90", "90", "1.00", "1.00", "1.00"};
    const int result = CallPlugin(host, [&](HWND dialog) { ConfirmWith(dialog, texts); });
    CheckConfirmed(result);
    CheckUnchanged(before, host);
}

WINE_CASE(a_second_call_shows_the_dialog_and_runs_like_the_first) {
    ReferenceHost host;
    MakeModel(host);
    const char* const texts[7] = {"1", "0", "0", "0", "0", "0", "0"};
    for (int call = 1; call <= 3; ++call) {
        std::printf("-- call %d\n", call);
        const int result = CallPlugin(host, [&](HWND dialog) {
            CheckParamsDialogIsUp(dialog);
            ConfirmWith(dialog, texts);
        });
        CheckConfirmed(result);
        CHECK_EQ(4 + 3 * call, host.vertexCount);
    }
}

WINE_CASE(a_call_made_while_one_runs_returns_0_at_once) {
    ReferenceHost host;
    MakeModel(host);
    const Snapshot before = Take(host);
    int innerResult = -1;
    const int result = CallPlugin(host, [&](HWND dialog) {
        const std::vector<HCURSOR> cursorsBefore = Seen.cursorsSet;
        innerResult = Orvane()(HostWindow(), 0, host.Record());
        CHECK(Seen.cursorsSet == cursorsBefore);
        CHECK(IsWindowVisible(dialog));
        ClickButton(dialog, IDCANCEL);
    });
    CHECK_EQ(0, innerResult);
    CHECK_EQ(0, result);
    CheckUnchanged(before, host);
    CheckCursorPutBack();
}

WINE_CASE(a_dialog_that_cannot_be_made_returns_0_and_puts_the_cursor_back) {
    ReferenceHost host;
    MakeModel(host);
    const Snapshot before = Take(host);
    // The dialog cannot be made with an owner that is no window.
    HWND notAWindow = DestroyedWindow();
    Seen = SystemCalls();
    SetCursor(SystemCursor(IDC_CROSS));
    const int result = Orvane()(notAWindow, 0, host.Record());
    CHECK_EQ(0, result);
    CHECK(Seen.beeps.empty());
    CheckCursorPutBack();
    CheckUnchanged(before, host);
    // The failure left nothing behind: the next call works.
    const char* const texts[7] = {"1", "0", "0", "0", "0", "0", "0"};
    CHECK_EQ(1, CallPlugin(host, [&](HWND dialog) { ConfirmWith(dialog, texts); }));
    CHECK_EQ(7, host.vertexCount);
}

// Both plug-in files: a DLL for their machine that exports exactly _Orvane and DllEntryPoint
// and imports only system DLLs. Arguments: the 32-bit product file.
WINE_CASE(plugin_files_export_only_the_two_entries_and_import_only_system_dlls) {
    const char* product = CaseArgument(0);
    CHECK(product != nullptr);
    const struct {
        const char* path;
        uint16_t machine;
    } files[] = {{product, IMAGE_FILE_MACHINE_I386}, {PluginPath(), IMAGE_FILE_MACHINE_AMD64}};
    for (const auto& file : files) {
        if (!file.path) continue;
        std::printf("-- %s\n", file.path);
        CheckPluginFile(file.path, file.machine);
    }
}

// The 32-bit product opened as a data file by this 64-bit program: its resources read back as
// they do from the test DLL. Argument: the 32-bit product file.
WINE_CASE(product_dll_resources_read_back_as_built) {
    const char* product = CaseArgument(0);
    CHECK(product != nullptr);
    if (!product) return;
    HMODULE module = LoadLibraryExA(product, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    CHECK(module != nullptr);
    if (!module) return;
    CheckParamsTemplate(module);
    CheckStringsAndVersion(module, product);
    FreeLibrary(module);
}
