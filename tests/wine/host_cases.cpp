// The test host's own safeguard: a case that waits for a dialog cannot wait for ever.
#include <string>
#include <vector>

#include "tests/wine/wine_host.h"

static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

WINE_CASE(a_dialog_left_open_at_the_deadline_is_closed_and_fails_the_case) {
    std::vector<std::string> notes;
    int result = 0;
    {
        CollectedFailures collected;
        result = RunWithDialog(
            [] { return MessageBoxA(HostWindow(), "Left open", "Forgotten box", MB_OK); },
            [](HWND) { SetCaseDeadline(0); }); // driven, not ended, and the time is up
        notes = collected.notes;
    }
    CHECK_EQ(IDCANCEL, result);
    CHECK_EQ(1u, notes.size());
    if (notes.empty()) return;
    CHECK(Contains(notes[0], "waited for the dialog 'Forgotten box' to close once driven"));
    CHECK(Contains(notes[0], "closed the dialogs: 'Forgotten box'"));
}
