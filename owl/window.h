// Window objects: each stands for one window (once it has a handle), is linked to its parent
// and its children, and moves its children's data to and from a transfer buffer.
#pragma once

#include <windows.h>

#include <cstddef>
#include <stdexcept>

#include "owl/module.h"

enum TTransferDirection {
    tdGetData, // from the window into the buffer
    tdSetData, // from the buffer into the window
};

class TWindow {
  public:
    // An alias for an existing window: the object neither creates nor destroys it.
    explicit TWindow(HWND handle, TModule* module = nullptr);
    // Deletes the children first, in creation order, then unlinks from the parent. Never
    // destroys a window: ours are all destroyed by the dialog manager.
    virtual ~TWindow();

    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    HWND GetHandle() const { return Handle; }
    TWindow* GetParent() const { return Parent; }
    TModule* GetModule() const { return Module; }
    int GetId() const { return Id; }

    // The window object kept for handle, or null when there is none.
    static TWindow* GetWindowPtr(HWND handle);

    // The buffer that TransferData walks; size bounds the walk.
    void SetTransferBuffer(void* buffer, size_t size);
    // Makes this window take part in its parent's data transfer.
    void EnableTransfer() { TransferEnabled = true; }
    bool IsTransferEnabled() const { return TransferEnabled; }

    // Moves data between the transfer buffer and the children that take part, in creation
    // order; each child takes the next Transfer() bytes. A child whose bytes would pass the end
    // of the buffer stops the walk. Does nothing without a buffer.
    void TransferData(TTransferDirection direction);
    // Moves this window's own data to or from buffer and returns how many bytes it takes; with
    // buffer null it moves nothing and only tells the size. Takes none by default.
    virtual size_t Transfer(void* buffer, TTransferDirection direction);
    // Whether the window may close: true when every child agrees.
    virtual bool CanClose();

  protected:
    // A child of parent (null: none) for control id of the parent's window (0: not a control);
    // module null takes the parent's. The window comes later: see SetupWindow.
    TWindow(TWindow* parent, int id, TModule* module);

    // Binds the object to handle (null unbinds it and its children).
    void SetHandle(HWND handle);
    // Runs once the window exists: binds each child control to its window by id and sets it up.
    // Throws TXWindow when a child's control is missing.
    virtual void SetupWindow();

  private:
    HWND Handle = nullptr;
    int Id = 0;
    TModule* Module;
    TWindow* Parent;
    TWindow* FirstChild = nullptr;
    TWindow* NextSibling = nullptr;
    TWindow* NextLive = nullptr; // every live window object, for GetWindowPtr
    void* TransferBuffer = nullptr;
    size_t TransferSize = 0;
    bool TransferEnabled = false;

    void LinkLive();
};

// Thrown when a window cannot be made or run.
class TXWindow : public std::runtime_error {
  public:
    TXWindow(TWindow* window, const char* what) : std::runtime_error(what), Window(window) {}
    TWindow* GetWindow() const { return Window; }

  private:
    TWindow* Window;
};
