#include "tests/wine/wine_host.h"

#include <cstdio>
#include <cstring>
#include <vector>

struct NamedCase {
    const char* name;
    WineCaseFunction run;
};

static std::vector<NamedCase>& Cases() {
    static std::vector<NamedCase> cases;
    return cases;
}

WineCase::WineCase(const char* name, WineCaseFunction run) {
    Cases().push_back({name, run});
}

static int ArgumentCount = 0;
static char** Arguments = nullptr;
static int FailureCount = 0;

const char* CaseArgument(int index) {
    return index >= 0 && index < ArgumentCount ? Arguments[index] : nullptr;
}

void Fail(const char* file, int line, const std::string& note) {
    ++FailureCount;
    std::printf("%s:%d: FAILED: %s\n", file, line, note.c_str());
    std::fflush(stdout);
}

HWND HostWindow() {
    static HWND window = nullptr;
    if (window) return window;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "SpindroveTestHost";
    RegisterClassA(&windowClass);
    window = CreateWindowA("SpindroveTestHost", "Test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                           640, 480, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    return window;
}

static const std::function<void(HWND)>* PendingDrive = nullptr;

static BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    char className[16] = "";
    GetClassNameA(window, className, sizeof className);
    if (std::strcmp(className, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

static void CALLBACK DriveOpenDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || !PendingDrive) return;
    KillTimer(nullptr, timer);
    const std::function<void(HWND)>* drive = PendingDrive;
    PendingDrive = nullptr;
    (*drive)(dialog);
}

int RunWithDialog(const std::function<int()>& run, const std::function<void(HWND)>& drive) {
    PendingDrive = &drive;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, DriveOpenDialog);
    const int result = run();
    if (PendingDrive) {
        PendingDrive = nullptr;
        KillTimer(nullptr, timer);
        Fail(__FILE__, __LINE__, "no dialog was seen");
    }
    return result;
}

std::string WindowText(HWND window) {
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ItemText(HWND dialog, int id) {
    return WindowText(GetDlgItem(dialog, id));
}

void TypeInto(HWND control, const char* text) {
    SendMessageA(control, EM_SETSEL, 0, -1);
    for (const char* c = text; *c; ++c)
        SendMessageA(control, WM_CHAR, static_cast<unsigned char>(*c), 1);
}

void FocusControl(HWND dialog, HWND control) {
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

void PressKey(WPARAM key) {
    PostMessageA(GetFocus(), WM_KEYDOWN, key, 1);
    PostMessageA(GetFocus(), WM_KEYUP, key, 0xC0000001);
}

int main(int argc, char** argv) {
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
        c.run();
        std::printf("%s: %s\n", c.name, FailureCount ? "FAILED" : "passed");
        return FailureCount ? 1 : 0;
    }
    std::printf("no case named %s\n", argv[1]);
    return 2;
}
