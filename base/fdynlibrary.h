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
    // The loader's handle of the loaded code (what a plug-in's bundleEntry receives),
    // or null.
    void* getHandle() const { return handle; }
    // Gives the module up without unloading its code, which stays mapped until the
    // process ends. False when nothing was loaded.
    bool detach();
    // The loader's text for the last failed init: of the bundle when its folder
    // exists, else of the image. Empty after a success.
    const std::string& getLoadError() const { return loadError; }

    // The code file of a module path: NAME.bundle/Contents/Linux/NAME.so for a bundle
    // folder, the path itself for anything else.
    static std::string codeFileOf(std::string path);

    // The absolute path of the module that holds this code; false when unknown.
    static bool getModulePath(String& result);

    QM_DECLARE_CLASS(FDynLibrary, FObject)

private:
    bool loadBundle(std::string folder);

    std::string loadError;
    bool loaded = false;
    void* handle = nullptr;
    bool isBundle = false;
};

} // namespace Quelmarsh
