/*
 * Every window object joins a global live list, newest first, so it can be found by handle. A
 * child is appended to the end of its parent's child list, so creation order is also setup order
 * and transfer order. A window is destroyed in three steps: its children are deleted, it unlinks
 * from its parent, then it leaves the live list.
 */
#include "owl/window.h"

static TWindow* LiveWindows = nullptr; // every window object that exists, newest first

TWindow::TWindow(HWND handle, TModule* module) : Handle(handle), Module(module), Parent(nullptr) {
    LinkLive();
}

TWindow::TWindow(TWindow* parent, int id, TModule* module)
    : Id(id), Module(module), Parent(parent) {
    LinkLive();
    if (!parent) return;
    if (!Module) Module = parent->Module;
    // The walk goes to the end of the sibling chain so that children stay in creation order, which
    // TransferData depends on.
    TWindow** last = &parent->FirstChild;
    while (*last)
        last = &(*last)->NextSibling;
    *last = this;
}

void TWindow::LinkLive() {
    NextLive = LiveWindows;
    LiveWindows = this;
}

TWindow::~TWindow() {
    // Each child's destructor unlinks it from FirstChild, so this loop moves forward, and a parent
    // deletes every child it holds.
    while (FirstChild)
        delete FirstChild;
    if (Parent) {
        TWindow** self = &Parent->FirstChild;
        while (*self != this)
            self = &(*self)->NextSibling;
        *self = NextSibling;
    }
    // The search stops only when it finds this object; both constructors call LinkLive, so it is
    // always on the list.
    TWindow** live = &LiveWindows;
    while (*live != this)
        live = &(*live)->NextLive;
    *live = NextLive;
}

TWindow* TWindow::GetWindowPtr(HWND handle) {
    if (!handle) return nullptr;
    for (TWindow* window = LiveWindows; window; window = window->NextLive)
        if (window->Handle == handle) return window;
    return nullptr;
}

void TWindow::SetTransferBuffer(void* buffer, size_t size) {
    TransferBuffer = buffer;
    TransferSize = buffer ? size : 0;
}

void TWindow::TransferData(TTransferDirection direction) {
    char* next = static_cast<char*>(TransferBuffer);
    size_t left = TransferSize;
    // A null buffer ends the walk at once. Example: with 20 bytes and children of 8 bytes each,
    // two children transfer, and the third finds 8 > 4 and stops the walk.
    for (TWindow* child = FirstChild; child && next; child = child->NextSibling) {
        if (!child->TransferEnabled) continue;
        // Measured first, so that a buffer too small for the child is never touched.
        const size_t size = child->Transfer(nullptr, direction);
        if (size > left) return;
        child->Transfer(next, direction);
        next += size;
        left -= size;
    }
}

size_t TWindow::Transfer(void*, TTransferDirection) {
    return 0;
}

bool TWindow::CanClose() {
    for (TWindow* child = FirstChild; child; child = child->NextSibling)
        if (!child->CanClose()) return false;
    return true;
}

void TWindow::SetHandle(HWND handle) {
    Handle = handle;
    if (!handle)
        for (TWindow* child = FirstChild; child; child = child->NextSibling)
            child->SetHandle(nullptr);
}

void TWindow::SetupWindow() {
    for (TWindow* child = FirstChild; child; child = child->NextSibling) {
        // Children with id 0 are not template controls, so neither they nor their own children are
        // bound here.
        if (child->Id == 0) continue;
        HWND control = GetDlgItem(Handle, child->Id);
        if (!control) throw TXWindow(child, "the control is not in the template");
        child->SetHandle(control);
        child->SetupWindow();
    }
}
