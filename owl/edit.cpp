#include "owl/edit.h"

#include <cstring>
#include <string>

TEdit::TEdit(TWindow* parent, int id, unsigned textLimit, TModule* module)
    : TWindow(parent, id, module), TextLimit(textLimit < 2 ? 2 : textLimit) {
    EnableTransfer();
}

void TEdit::SetupWindow() {
    TWindow::SetupWindow();
    SendMessageA(GetHandle(), EM_LIMITTEXT, TextLimit - 1, 0);
}

size_t TEdit::Transfer(void* buffer, TTransferDirection direction) {
    char* field = static_cast<char*>(buffer);
    if (!field || !GetHandle()) return TextLimit;
    if (direction == tdSetData) {
        // The field need not hold a zero: never read past its bytes.
        const void* end = std::memchr(field, '\0', TextLimit - 1);
        const size_t length = end ? static_cast<const char*>(end) - field : TextLimit - 1;
        SetWindowTextA(GetHandle(), std::string(field, length).c_str());
    } else {
        field[0] = '\0';
        GetWindowTextA(GetHandle(), field, static_cast<int>(TextLimit));
    }
    return TextLimit;
}
