// An edit control of a dialog template, bound to a text field of the dialog's transfer buffer.
#pragma once

#include "owl/window.h"

class TEdit : public TWindow {
  public:
    // An edit object for control id of the parent dialog's template. It takes textLimit bytes of
    // the transfer buffer: at most textLimit - 1 characters and a terminating zero (a limit
    // below 2 counts as 2). It takes part in the transfer from the start.
    TEdit(TWindow* parent, int id, unsigned textLimit, TModule* module = nullptr);

    unsigned GetTextLimit() const { return TextLimit; }

    // In: the field's text, up to its first zero or textLimit - 1 characters, becomes the
    // control's text (SetWindowTextA). Out: GetWindowTextA of at most textLimit - 1 characters
    // and a zero. Always takes textLimit bytes.
    size_t Transfer(void* buffer, TTransferDirection direction) override;

  protected:
    // Limits the control to textLimit - 1 characters (EM_LIMITTEXT).
    void SetupWindow() override;

  private:
    unsigned TextLimit;
};
