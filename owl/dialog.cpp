#include "owl/dialog.h"

TDialog::TDialog(TWindow* parent, int resourceId, TModule* module)
    : TWindow(parent, 0, module), ResourceId(resourceId) {}

int TDialog::Execute() {
    TModule* module = GetModule();
    if (!module || !module->GetHandle()) throw TXWindow(this, "the dialog has no module");
    HWND owner = GetParent() ? GetParent()->GetHandle() : nullptr;
    Failure = nullptr;
    const INT_PTR result = DialogBoxParamA(module->GetHandle(), MAKEINTRESOURCEA(ResourceId), owner,
                                           DialogProc, reinterpret_cast<LPARAM>(this));
    SetHandle(nullptr);
    if (Failure) std::rethrow_exception(Failure);
    // -1: the dialog could not be made; 0: the owner is not a window.
    if (result == -1 || result == 0) throw TXWindow(this, "the dialog cannot be made");
    return static_cast<int>(result);
}

void TDialog::SetupWindow() {
    TWindow::SetupWindow();
    TransferData(tdSetData);
}

void TDialog::CmOk() {
    if (!CanClose()) return;
    TransferData(tdGetData);
    EndDialog(GetHandle(), IDOK);
}

void TDialog::CmCancel() {
    EndDialog(GetHandle(), IDCANCEL);
}

// Handles one message; returns what the dialog procedure answers (FALSE: not handled).
INT_PTR TDialog::HandleMessage(HWND handle, UINT message, WPARAM wParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetHandle(handle);
        SetupWindow();
        return TRUE; // the system puts the focus on the first tab stop
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
            CmOk();
        else if (LOWORD(wParam) == IDCANCEL)
            CmCancel();
        else
            return FALSE;
        return TRUE;
    case WM_CLOSE:
        CmCancel();
        return TRUE;
    case WM_NCDESTROY:
        SetHandle(nullptr);
        return FALSE;
    }
    return FALSE;
}

// No exception may pass through the system's frames: it is kept and rethrown by Execute.
INT_PTR CALLBACK TDialog::DialogProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrA(handle, DWLP_USER, lParam);
    TDialog* dialog = reinterpret_cast<TDialog*>(GetWindowLongPtrA(handle, DWLP_USER));
    if (!dialog) return FALSE;
    try {
        return dialog->HandleMessage(handle, message, wParam);
    } catch (...) {
        if (!dialog->Failure) dialog->Failure = std::current_exception();
        EndDialog(handle, -1);
        return FALSE;
    }
}
