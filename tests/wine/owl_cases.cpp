// Our window-class layer: links, lookup, transfer and the modal run's failures, on real windows.
#include <cstring>

#include "owl/dialog.h"
#include "owl/edit.h"
#include "plugin/resource_ids.h"
#include "tests/wine/dialog_test_dll.h"
#include "tests/wine/wine_host.h"

static TModule& TemplateModule() {
    static TModule module("test", GetModuleHandleA(DIALOG_TEST_DLL));
    return module;
}

WINE_CASE(an_alias_leaves_its_window_alone_and_is_found_by_its_handle) {
    HWND host = HostWindow();
    CHECK(TWindow::GetWindowPtr(host) == nullptr);
    TWindow* alias = new TWindow(host, &TemplateModule());
    CHECK_EQ(alias, TWindow::GetWindowPtr(host));
    CHECK(TWindow::GetWindowPtr(nullptr) == nullptr);
    delete alias;
    CHECK(IsWindow(host));
    CHECK(TWindow::GetWindowPtr(host) == nullptr);
}

// Counts the window objects deleted.
struct CountedDialog : TDialog {
    int& deleted;
    CountedDialog(TWindow* parent, int& counter) : TDialog(parent, IDD_PARAMS), deleted(counter) {}
    ~CountedDialog() override { ++deleted; }
};
struct CountedEdit : TEdit {
    int& deleted;
    CountedEdit(TWindow* parent, int id, int& counter) : TEdit(parent, id, 16), deleted(counter) {}
    ~CountedEdit() override { ++deleted; }
};

WINE_CASE(deleting_a_window_deletes_its_children) {
    int deleted = 0;
    TWindow* alias = new TWindow(HostWindow(), &TemplateModule());
    CountedDialog* dialog = new CountedDialog(alias, deleted);
    new CountedEdit(dialog, IDC_COPIES, deleted);
    CountedEdit* second = new CountedEdit(dialog, IDC_ROTATE_X, deleted);
    new CountedEdit(dialog, IDC_ROTATE_Y, deleted);
    CHECK_EQ(&TemplateModule(), dialog->GetModule());
    CHECK_EQ(&TemplateModule(), second->GetModule());
    // A child deleted on its own leaves its parent's list.
    delete second;
    CHECK_EQ(1, deleted);
    delete alias;
    CHECK_EQ(4, deleted);
}

// A child that takes size bytes and fills them with its mark when data moves out.
struct Recorder : TWindow {
    size_t size;
    char mark;
    Recorder(TWindow* parent, size_t bytes, char filler)
        : TWindow(parent, 0, nullptr), size(bytes), mark(filler) {
        EnableTransfer();
    }
    size_t Transfer(void* buffer, TTransferDirection direction) override {
        if (buffer && direction == tdGetData) std::memset(buffer, mark, size);
        return size;
    }
};

WINE_CASE(transfer_walks_the_children_in_creation_order_within_the_buffer) {
    TWindow parent(HostWindow());
    new Recorder(&parent, 3, 'a');
    delete new Recorder(&parent, 5, 'x'); // gone again: takes no part
    struct Silent : TWindow {
        Silent(TWindow* parent) : TWindow(parent, 0, nullptr) {}
        size_t Transfer(void*, TTransferDirection) override { return 100; }
    };
    new Silent(&parent); // never enabled: takes no part
    new Recorder(&parent, 4, 'b');
    new Recorder(&parent, 4, 'c'); // would pass the end: the walk stops
    char buffer[10];
    std::memset(buffer, '.', sizeof buffer);
    parent.SetTransferBuffer(buffer, 9);
    parent.TransferData(tdGetData);
    CHECK_EQ("aaabbbb...", std::string(buffer, 10));
}

WINE_CASE(a_dialog_that_cannot_be_made_or_run_throws_TXWindow) {
    TModule noInstance("none", nullptr);
    const struct {
        const char* name;
        HWND owner;
        TModule* module;
        int templateId;
        int editId;
    } cases[] = {
        {"no module instance", HostWindow(), &noInstance, IDD_PARAMS, IDC_COPIES},
        {"no such template", HostWindow(), &TemplateModule(), 999, IDC_COPIES},
        {"control not in the template", HostWindow(), &TemplateModule(), IDD_PARAMS, 999},
        {"owner not a window", DestroyedWindow(), &TemplateModule(), IDD_PARAMS, IDC_COPIES},
    };
    for (const auto& c : cases) {
        TWindow owner(c.owner);
        TDialog* dialog = new TDialog(&owner, c.templateId, c.module);
        new TEdit(dialog, c.editId, 16);
        bool thrown = false;
        try {
            dialog->Execute();
        } catch (const TXWindow&) {
            thrown = true;
        }
        if (!thrown) Fail(__FILE__, __LINE__, std::string(c.name) + ": no TXWindow");
    }
}

// An edit that may refuse to close.
struct RefusingEdit : TEdit {
    bool agrees = false;
    RefusingEdit(TWindow* parent, int id) : TEdit(parent, id, 16) {}
    bool CanClose() override { return agrees; }
};

WINE_CASE(ok_moves_the_data_out_only_once_every_child_agrees) {
    TWindow owner(HostWindow(), &TemplateModule());
    TDialog* dialog = new TDialog(&owner, IDD_PARAMS);
    char field[16] = "in";
    dialog->SetTransferBuffer(field, sizeof field);
    RefusingEdit* edit = new RefusingEdit(dialog, IDC_COPIES);
    const int result = RunWithDialog([&] { return dialog->Execute(); },
                                     [&](HWND open) {
                                         CHECK_EQ("in", ItemText(open, IDC_COPIES));
                                         SetDlgItemTextA(open, IDC_COPIES, "out");
                                         SendMessageA(open, WM_COMMAND, IDOK, 0);
                                         CHECK(IsWindowVisible(open));
                                         CHECK_EQ("in", std::string(field));
                                         edit->agrees = true;
                                         SendMessageA(open, WM_COMMAND, IDOK, 0);
                                     });
    CHECK_EQ(IDOK, result);
    CHECK_EQ("out", std::string(field));
}
