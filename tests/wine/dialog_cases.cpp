// The parameters dialog as a user meets it: driven from the host's thread while it is open.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "plugin/resource_ids.h"
#include "tests/wine/dialog_test_dll.h"
#include "tests/wine/wine_host.h"

struct DialogOutcome {
    int result;
    ParamsTextFields texts;
    DuplicateParamSet params;
};

// Runs the parameters dialog owned by the host window and drives it while it is open.
static DialogOutcome RunParamsDialog(double unitScale, const std::function<void(HWND)>& drive) {
    DialogOutcome outcome = {};
    outcome.result = RunWithDialog(
        [&] {
            return EditParametersForTest(HostWindow(), unitScale, &outcome.texts, &outcome.params);
        },
        drive);
    return outcome;
}

// Field index of the buffer as a text; a field without a zero shows all its 16 bytes.
static std::string Field(const ParamsTextFields& texts, int index) {
    const char* field = reinterpret_cast<const char*>(&texts) + index * kParamsTextSize;
    return std::string(field, strnlen(field, kParamsTextSize));
}

static void CheckParams(const DuplicateParamSet& expected, const DuplicateParamSet& actual) {
    CHECK_EQ(expected.copies, actual.copies);
    CHECK_EQ(expected.rotateX, actual.rotateX);
    CHECK_EQ(expected.rotateY, actual.rotateY);
    CHECK_EQ(expected.rotateZ, actual.rotateZ);
    CHECK_EQ(expected.rangeX, actual.rangeX);
    CHECK_EQ(expected.rangeY, actual.rangeY);
    CHECK_EQ(expected.rangeZ, actual.rangeZ);
}

static void ClickButton(HWND dialog, int id) {
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// What the seven fields read when the dialog opens with unit scale 1000.
static const char* const kDefaultTexts[7] = {"10", "0", "0", "0", "1.00", "1.00", "1.00"};
static const DuplicateParamSet kDefaultParams = {10, 0, 0, 0, 1000, 1000, 1000};

WINE_CASE(dialog_opens_with_the_default_texts_and_the_caret_in_copies) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double unitScale;
        const char* rangeText;
    } cases[] = {{1000, "1.00"}, {3.7, "0.81"}, {0.5, "0.00"},         {0, "0.00"},
                 {-2, "0.00"},   {inf, "0.00"}, {std::nan(""), "0.00"}};
    for (const auto& c : cases) {
        RunParamsDialog(c.unitScale, [&](HWND dialog) {
            const char* expected[7] = {"10", "0", "0", "0", c.rangeText, c.rangeText, c.rangeText};
            for (int i = 0; i < 7; ++i)
                CHECK_EQ(expected[i], ItemText(dialog, kParamsEditIds[i]));
            GUITHREADINFO thread = {};
            thread.cbSize = sizeof thread;
            GetGUIThreadInfo(GetCurrentThreadId(), &thread);
            CHECK_EQ(GetDlgItem(dialog, IDC_COPIES), GetFocus());
            CHECK_EQ(GetDlgItem(dialog, IDC_COPIES), thread.hwndCaret);
            // Centred in the work area, within a few pixels.
            RECT box, work;
            GetWindowRect(dialog, &box);
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
            CHECK(std::abs((box.left + box.right) / 2 - (work.left + work.right) / 2) <= 3);
            CHECK(std::abs((box.top + box.bottom) / 2 - (work.top + work.bottom) / 2) <= 3);
            ClickButton(dialog, IDCANCEL);
        });
    }
}

WINE_CASE(numeric_fields_refuse_typed_letters_minus_and_points) {
    RunParamsDialog(1000, [](HWND dialog) {
        for (int i = 0; i < 7; ++i) {
            HWND edit = GetDlgItem(dialog, kParamsEditIds[i]);
            TypeInto(edit, "1a-.2,e");
            CHECK_EQ(i < 4 ? "12" : "1a-.2,e", WindowText(edit));
        }
        ClickButton(dialog, IDCANCEL);
    });
}

WINE_CASE(no_field_takes_a_16th_typed_character) {
    RunParamsDialog(1000, [](HWND dialog) {
        for (int id : kParamsEditIds) {
            HWND edit = GetDlgItem(dialog, id);
            CHECK_EQ(15, static_cast<int>(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0)));
            // Wide enough that the box's width, which also stops typing, is not what stops it.
            SetWindowPos(edit, nullptr, 0, 0, 600, 20, SWP_NOMOVE | SWP_NOZORDER);
            TypeInto(edit, "77777777777777777777");
            CHECK_EQ("777777777777777", WindowText(edit));
        }
        ClickButton(dialog, IDCANCEL);
    });
}

// A way to end the open dialog, named for the test's log.
struct DialogEnder {
    const char* name;
    void (*end)(HWND dialog);
};

static void EnterIn(HWND dialog, int id) {
    FocusControl(dialog, GetDlgItem(dialog, id));
    PressKey(VK_RETURN);
}

WINE_CASE(ok_and_enter_end_with_1_and_move_the_texts_out) {
    const DialogEnder enders[] = {
        {"OK", [](HWND dialog) { ClickButton(dialog, IDOK); }},
        {"Enter in copies", [](HWND dialog) { EnterIn(dialog, IDC_COPIES); }},
        {"Enter in a range", [](HWND dialog) { EnterIn(dialog, IDC_RANGE_Z); }},
    };
    const char* typed[7] = {"7", "45", "720", "9", "2.5", "-2", "1,5"};
    for (const auto& ender : enders) {
        std::printf("-- %s\n", ender.name);
        const DialogOutcome outcome = RunParamsDialog(1000, [&](HWND dialog) {
            for (int i = 0; i < 7; ++i)
                TypeInto(GetDlgItem(dialog, kParamsEditIds[i]), typed[i]);
            ender.end(dialog);
        });
        CHECK_EQ(1, outcome.result);
        for (int i = 0; i < 7; ++i)
            CHECK_EQ(typed[i], Field(outcome.texts, i));
        CheckParams({7, 45, 720, 9, 2500, 2000, 1000}, outcome.params);
    }
}

WINE_CASE(ok_without_edits_reads_back_what_the_texts_show) {
    const struct {
        double unitScale;
        int32_t range;
    } cases[] = {{1000, 1000}, {3.7, 2}, {0.5, 0}, {0, 0}, {-1000, 0}};
    for (const auto& c : cases) {
        const DialogOutcome outcome =
            RunParamsDialog(c.unitScale, [](HWND dialog) { ClickButton(dialog, IDOK); });
        CHECK_EQ(1, outcome.result);
        CheckParams({10, 0, 0, 0, c.range, c.range, c.range}, outcome.params);
    }
}

WINE_CASE(ok_moves_out_at_most_15_characters) {
    const DialogOutcome outcome = RunParamsDialog(1000, [](HWND dialog) {
        // Pasting, unlike typing, is not held to the limit.
        for (int id : kParamsEditIds)
            SetWindowTextA(GetDlgItem(dialog, id), "12345678901234567890");
        ClickButton(dialog, IDOK);
    });
    CHECK_EQ(1, outcome.result);
    for (int i = 0; i < 7; ++i)
        CHECK_EQ("123456789012345", Field(outcome.texts, i));
}

WINE_CASE(cancel_esc_and_closing_end_with_2_and_keep_the_buffer) {
    const DialogEnder enders[] = {
        {"Cancel", [](HWND dialog) { ClickButton(dialog, IDCANCEL); }},
        {"Esc", [](HWND) { PressKey(VK_ESCAPE); }},
        {"Enter on Cancel", [](HWND dialog) { EnterIn(dialog, IDCANCEL); }},
        {"close", [](HWND dialog) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const auto& ender : enders) {
        std::printf("-- %s\n", ender.name);
        const DialogOutcome outcome = RunParamsDialog(1000, [&](HWND dialog) {
            for (int id : kParamsEditIds)
                TypeInto(GetDlgItem(dialog, id), "5");
            ender.end(dialog);
        });
        CHECK_EQ(2, outcome.result);
        for (int i = 0; i < 7; ++i)
            CHECK_EQ(kDefaultTexts[i], Field(outcome.texts, i));
        CheckParams(kDefaultParams, outcome.params);
    }
}

WINE_CASE(a_dialog_that_cannot_be_made_gives_minus_1_and_the_defaults) {
    DialogOutcome outcome = {};
    outcome.result =
        EditParametersForTest(DestroyedWindow(), 1000, &outcome.texts, &outcome.params);
    CHECK_EQ(-1, outcome.result);
    CheckParams(kDefaultParams, outcome.params);
}

// Saves what a window shows as a 32-bit BMP file; returns whether it was written.
static bool SaveWindowPicture(HWND window, const char* path) {
    RECT box;
    GetWindowRect(window, &box);
    const int width = box.right - box.left, height = box.bottom - box.top;
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = -height; // top row first
    header.biPlanes = 1;
    header.biBitCount = 32;
    void* pixels = nullptr;
    HDC source = GetWindowDC(window);
    HDC target = CreateCompatibleDC(source);
    HBITMAP picture = CreateDIBSection(target, reinterpret_cast<BITMAPINFO*>(&header),
                                       DIB_RGB_COLORS, &pixels, nullptr, 0);
    HGDIOBJ old = SelectObject(target, picture);
    BitBlt(target, 0, 0, width, height, source, 0, 0, SRCCOPY);
    GdiFlush();
    const DWORD pixelBytes = static_cast<DWORD>(width) * height * 4;
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + pixelBytes;
    FILE* out = std::fopen(path, "wb");
    const bool written = out && std::fwrite(&file, sizeof file, 1, out) == 1 &&
                         std::fwrite(&header, sizeof header, 1, out) == 1 &&
                         std::fwrite(pixels, pixelBytes, 1, out) == 1;
    if (out) std::fclose(out);
    SelectObject(target, old);
    DeleteObject(picture);
    DeleteDC(target);
    ReleaseDC(window, source);
    return written;
}

// Argument: the BMP file to write (default dialog.bmp).
WINE_CASE(picture_of_the_open_dialog) {
    const char* path = CaseArgument(0) ? CaseArgument(0) : "dialog.bmp";
    RunParamsDialog(1000, [&](HWND dialog) {
        RedrawWindow(dialog, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        CHECK(SaveWindowPicture(dialog, path));
        ClickButton(dialog, IDCANCEL);
    });
}
