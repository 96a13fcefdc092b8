// The Windows test host: one program whose cases CTest runs one at a time under Wine
// (wine_host.exe CASE [ARGUMENT...]). A case checks without stopping at the first failure; the
// program exits 1 when any check failed.
#pragma once

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

typedef void (*WineCaseFunction)();

struct WineCase {
    WineCase(const char* name, WineCaseFunction run);
};

// Defines and registers a case; CMake finds the names in the sources and adds one test each.
#define WINE_CASE(name)                                                                            \
    static void name();                                                                            \
    static const WineCase name##Case(#name, name);                                                 \
    static void name()

// The case's arguments after its name; null past the last.
const char* CaseArgument(int index);

// Records a failed check with its place and a note, and prints it.
void Fail(const char* file, int line, const std::string& note);

// While one is alive, failed checks are collected in notes instead of failing the case: for the
// cases that check the failures of the test host itself.
struct CollectedFailures {
    CollectedFailures();
    ~CollectedFailures();
    std::vector<std::string> notes;
};

// Every case has 30 seconds from its start. When they are up while the case waits in a message
// loop, the dialogs of this thread are closed and the case fails with a note of what it waited
// for. SetCaseDeadline moves the deadline to milliseconds from now.
void SetCaseDeadline(DWORD milliseconds);

#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) Fail(__FILE__, __LINE__, #condition);                                    \
    } while (0)
#define CHECK_EQ(expected, actual)                                                                 \
    do {                                                                                           \
        const auto& checkExpected = (expected);                                                    \
        const auto& checkActual = (actual);                                                        \
        if (!(checkExpected == checkActual))                                                       \
            Fail(__FILE__, __LINE__,                                                               \
                 std::string(#actual) + ": expected " + Show(checkExpected) + ", got " +           \
                     Show(checkActual));                                                           \
    } while (0)

// A checked value as text, for the failure notes.
template <class Number> std::string Show(const Number& value) {
    return std::to_string(value);
}
template <class Pointee> std::string Show(Pointee* value) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<const void*>(value));
    return text;
}
inline std::string Show(const std::string& value) {
    return "'" + value + "'";
}
inline std::string Show(const char* value) {
    return Show(std::string(value ? value : "(null)"));
}
inline std::string Show(bool value) {
    return value ? "true" : "false";
}

// A top-level window of the host's own, standing for the modeler's window: owner of dialogs.
HWND HostWindow();

// A handle that surely names no window: that of a window made and destroyed again.
HWND DestroyedWindow();

// Calls run, and once a dialog of this thread is open calls drive with it, from this thread's
// message loop (a timer). drive must end the dialog. Returns run's result. A dialog that does
// not open, or stays open after drive, is closed at the case's deadline.
int RunWithDialog(const std::function<int()>& run, const std::function<void(HWND dialog)>& drive);

// The text of a window, or of control id of a dialog.
std::string WindowText(HWND window);
std::string ItemText(HWND dialog, int id);

// Types text into a control as the keyboard would (WM_CHAR), replacing what it holds.
void TypeInto(HWND control, const char* text);
// Moves the focus to a control the way Tab does.
void FocusControl(HWND dialog, HWND control);
// Posts a key press to the focused control, for the dialog's own loop to handle.
void PressKey(WPARAM key);
