// A modal dialog made from a template in a module's resources.
#pragma once

#include <exception>

#include "owl/window.h"

class TDialog : public TWindow {
  public:
    // A dialog object for template resourceId of module (null: the parent's module), owned by
    // the parent's window. No window exists until Execute.
    TDialog(TWindow* parent, int resourceId, TModule* module = nullptr);

    // Runs the dialog modally over DialogBoxParamA and returns the value it ended with:
    // IDOK (1) after OK or Enter, IDCANCEL (2) after Cancel, Esc or a close request.
    // On WM_INITDIALOG the children are bound to their controls and set up, then the transfer
    // buffer moves into them in creation order; it moves back only on OK, after every child
    // agreed to close. Throws TXWindow when the dialog cannot be made or run; an exception
    // raised while the dialog handles a message ends it and leaves from here.
    virtual int Execute();

  protected:
    void SetupWindow() override;
    virtual void CmOk();
    virtual void CmCancel();

  private:
    int ResourceId;
    std::exception_ptr Failure;

    static INT_PTR CALLBACK DialogProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(HWND handle, UINT message, WPARAM wParam);
};
