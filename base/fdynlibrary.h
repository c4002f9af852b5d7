#pragma once

#include "base/fobject.h"
#include "base/fstring.h"

#include <string>

namespace Quelmarsh
{

// Loads a code module at run time and finds its functions by name. A module is tried
// first as a bundle (NAME.bundle/Contents/Linux/NAME.so), then as a plain image
// (a .so). Modules load only from absolute paths: a relative name is taken in the
// folder of the module that holds this code, never in the working directory.
class FDynLibrary : public FObject
{
public:
    explicit FDynLibrary(const char16* path = nullptr, bool addExtension = true);
    ~FDynLibrary() override;

    // With addExtension a bundle gets ".bundle", an image ".so". True at once when a
    // module is loaded already; a failure leaves the object unloaded and reusable.
    bool init(const char16* path, bool addExtension = true);
    // Gives up a bundle (its code goes when no other holder keeps it); an image stays
    // loaded. False when nothing was loaded.
    bool unload();
    // The address of an exported symbol, or null.
    void* getProcAddress(const char8* name) const;
    bool isLoaded() const { return loaded; }

    // The absolute path of the module that holds this code; false when unknown.
    static bool getModulePath(String& result);

    QM_DECLARE_CLASS(FDynLibrary, FObject)

private:
    bool loadBundle(std::string folder);

    bool loaded = false;
    void* handle = nullptr;
    bool isBundle = false;
};

} // namespace Quelmarsh
