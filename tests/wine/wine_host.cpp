/*
 * Runs one named test case per process and supplies the helpers that cases use to drive Windows
 * dialogs. WINE_CASE objects register in Cases() during static initialisation. main picks the case
 * named by argv[1], hands it the remaining arguments, starts a deadline timer, and turns
 * FailureCount into the exit status. RunWithDialog passes its drive callback to a thread timer, so
 * drive runs inside whatever message loop the code under test enters. The deadline timer fires
 * from those same loops and ends stuck dialogs. Fail counts a failure, or stores its note while a
 * CollectedFailures is alive.
 */
#include "tests/wine/wine_host.h"

#include <cstdio>
#include <cstring>
#include <vector>

struct NamedCase {
    const char* name;
    WineCaseFunction run;
};

static std::vector<NamedCase>& Cases() {
    // A function-local static, so registrations from other files' static constructors find the
    // vector built whatever the order in which files are initialised.
    static std::vector<NamedCase> cases;
    return cases;
}

WineCase::WineCase(const char* name, WineCaseFunction run) {
    Cases().push_back({name, run});
}

static int ArgumentCount = 0;
static char** Arguments = nullptr;
// Only failures outside a CollectedFailures count toward the exit status.
static int FailureCount = 0;
static std::vector<std::string>* FailureNotes = nullptr; // set while failures are collected

const char* CaseArgument(int index) {
    // Index 0 is the first argument after the case name; a negative or too large index gives null.
    return index >= 0 && index < ArgumentCount ? Arguments[index] : nullptr;
}

void Fail(const char* file, int line, const std::string& note) {
    if (FailureNotes) {
        FailureNotes->push_back(note);
        std::printf("%s:%d: failure collected: %s\n", file, line, note.c_str());
    } else {
        ++FailureCount;
        std::printf("%s:%d: FAILED: %s\n", file, line, note.c_str());
    }
    // Flushed at once, so notes printed before a hang or crash still reach the log.
    std::fflush(stdout);
}

CollectedFailures::CollectedFailures() {
    // Until this object is destroyed, Fail appends to notes instead of counting.
    FailureNotes = &notes;
}

CollectedFailures::~CollectedFailures() {
    FailureNotes = nullptr;
}

static HWND TheHostWindow = nullptr;

HWND HostWindow() {
    // The window is created on the first call and reused afterwards, so every dialog in the
    // process has the same owner.
    if (TheHostWindow) return TheHostWindow;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "SpindroveTestHost";
    RegisterClassA(&windowClass);
    TheHostWindow =
        CreateWindowA("SpindroveTestHost", "Test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640,
                      480, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    return TheHostWindow;
}

HWND DestroyedWindow() {
    HWND window = CreateWindowA("STATIC", "gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    CHECK(window != nullptr);
    DestroyWindow(window);
    CHECK(!IsWindow(window));
    return window;
}

static bool IsDialog(HWND window) {
    char className[16] = "";
    GetClassNameA(window, className, sizeof className);
    // #32770 is the system's dialog class, used both by dialog boxes and by message boxes.
    return std::strcmp(className, "#32770") == 0;
}

// The deadline of the running case, what it waits for now, and whether the deadline has passed.
static const DWORD kCaseMilliseconds = 30000;
// Stays 0 until main sets it; GetTickCount64 is used so the comparison does not wrap.
static ULONGLONG CaseDeadline = 0;
static const char* const kOwnCalls = "its own calls to return";
// Names the current wait for the deadline's note; RunWithDialog and DriveOpenDialog change it, and
// it goes back to kOwnCalls when run() returns.
static std::string Awaited = kOwnCalls;
static bool DeadlinePassed = false;

void SetCaseDeadline(DWORD milliseconds) {
    CaseDeadline = GetTickCount64() + milliseconds;
    // Clearing the flag lets a moved deadline fail the case again.
    DeadlinePassed = false;
}

// Ends every dialog of this thread (message boxes are dialogs too) as Cancel would; adds each
// one's caption to *captions.
static BOOL CALLBACK CloseDialog(HWND window, LPARAM captions) {
    if (!IsDialog(window)) return TRUE;
    *reinterpret_cast<std::string*>(captions) += " '" + WindowText(window) + "'";
    // EndDialog only marks the dialog; it closes when its modal loop next runs, which is why later
    // ticks call this again.
    EndDialog(window, IDCANCEL);
    return TRUE;
}

// Watches the case's deadline from every message loop of the case: once it has passed, closes
// the open dialogs and fails, once, naming what the case waited for.
static void CALLBACK WatchDeadline(HWND, UINT, UINT_PTR, DWORD) {
    if (GetTickCount64() < CaseDeadline) return;
    std::string captions;
    EnumThreadWindows(GetCurrentThreadId(), CloseDialog, reinterpret_cast<LPARAM>(&captions));
    // Dialogs are closed on every tick past the deadline, but the failure is reported only once.
    if (DeadlinePassed) return;
    DeadlinePassed = true;
    Fail(__FILE__, __LINE__,
         "the case's time was up while it waited for " + Awaited +
             "; closed the dialogs:" + (captions.empty() ? std::string(" none") : captions));
}

// The running RunWithDialog's drive callback; it becomes null once it has been handed to
// DriveOpenDialog or the run has returned.
static const std::function<void(HWND)>* PendingDrive = nullptr;

static BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    // Stops at the first visible dialog of this thread; a dialog that is not yet shown waits for a
    // later tick.
    if (!IsDialog(window) || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

static void CALLBACK DriveOpenDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || !PendingDrive) return;
    // The timer is killed and PendingDrive is cleared before drive runs, so message loops inside
    // drive cannot start it a second time.
    KillTimer(nullptr, timer);
    const std::function<void(HWND)>* drive = PendingDrive;
    PendingDrive = nullptr;
    Awaited = "the dialog '" + WindowText(dialog) + "' to close once driven";
    (*drive)(dialog);
}

int RunWithDialog(const std::function<int()>& run, const std::function<void(HWND)>& drive) {
    PendingDrive = &drive;
    Awaited = "a dialog to open";
    // A 20 ms timer with no window: its callback runs only when this thread dispatches messages,
    // that is, inside the modal loop that run() enters.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, DriveOpenDialog);
    const int result = run();
    Awaited = kOwnCalls;
    // If the callback is still pending, no dialog was driven; the timer is stopped so it does not
    // fire in a later loop.
    if (PendingDrive) {
        PendingDrive = nullptr;
        KillTimer(nullptr, timer);
        Fail(__FILE__, __LINE__, "no dialog was seen");
    }
    return result;
}

std::string WindowText(HWND window) {
    // Text longer than 255 characters is cut to 255.
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ItemText(HWND dialog, int id) {
    return WindowText(GetDlgItem(dialog, id));
}

void TypeInto(HWND control, const char* text) {
    // Selecting everything first makes the typed characters replace it; lParam 1 is a repeat count
    // of one.
    SendMessageA(control, EM_SETSEL, 0, -1);
    for (const char* c = text; *c; ++c)
        SendMessageA(control, WM_CHAR, static_cast<unsigned char>(*c), 1);
}

void FocusControl(HWND dialog, HWND control) {
    // lParam TRUE means that wParam is the control's handle rather than a direction.
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

void PressKey(WPARAM key) {
    // The keys are posted rather than sent, so they pass through the dialog's own loop. 0xC0000001
    // marks the release of a key that was down, with a repeat count of one.
    PostMessageA(GetFocus(), WM_KEYDOWN, key, 1);
    PostMessageA(GetFocus(), WM_KEYUP, key, 0xC0000001);
}

int main(int argc, char** argv) {
    // Without a case name, the program lists the cases and exits 2, as it does for an unknown
    // name.
    if (argc < 2) {
        std::printf("usage: wine_host CASE [ARGUMENT...]; cases:\n");
        for (const NamedCase& c : Cases())
            std::printf("  %s\n", c.name);
        return 2;
    }
    for (const NamedCase& c : Cases()) {
        if (std::strcmp(c.name, argv[1]) != 0) continue;
        ArgumentCount = argc - 2;
        Arguments = argv + 2;
        SetCaseDeadline(kCaseMilliseconds);
        // Checked every 100 ms for the whole case; like the drive timer, it fires only while the
        // case is in a message loop.
        SetTimer(nullptr, 0, 100, WatchDeadline);
        c.run();
        std::printf("%s: %s\n", c.name, FailureCount ? "FAILED" : "passed");
        return FailureCount ? 1 : 0;
    }
    std::printf("no case named %s\n", argv[1]);
    return 2;
}
