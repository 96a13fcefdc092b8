// A module object: stands for a loaded executable or DLL whose resources windows are made from.
#pragma once

#include <windows.h>

class TModule {
  public:
    // A module object for an instance that is already loaded. It never frees the instance.
    // name is kept as given, so it must outlive the object (a literal does).
    TModule(const char* name, HINSTANCE instance) : Name(name), Instance(instance) {}
    virtual ~TModule() {}

    TModule(const TModule&) = delete;
    TModule& operator=(const TModule&) = delete;

    HINSTANCE GetHandle() const { return Instance; }
    const char* GetName() const { return Name; }

  private:
    const char* Name;
    HINSTANCE Instance;
};
