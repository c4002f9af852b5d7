/*
 * Loads a code module, first as a bundle folder and then as a plain image, and looks up symbols in
 * it. init turns the path into UTF-8, makes each candidate absolute and opens it through the
 * platform layer. The fields handle, loaded and isBundle change together, and isBundle decides
 * whether unload closes the handle.
 */
#include "base/fdynlibrary.h"

#include "base/platform/dynlibloader.h"

#include <string>

namespace Quelmarsh
{

namespace
{

std::string toUtf8(const char16* text)
{
    String converted(text ? text : u"");
    converted.toMultiByte(kCP_Utf8);
    const char8* bytes = converted.text8();
    return bytes ? std::string(bytes) : std::string();
}

// A path that does not start at the root is taken in the folder of this code's
// module, so a module never loads from the working directory or a search path.
bool makeAbsolute(std::string& path)
{
    if (path.starts_with('/')) return true;
    std::string module;
    if (!Platform::pathOfCodeAt(reinterpret_cast<const void*>(&FDynLibrary::getModulePath), module))
        return false;
    // The folder is kept with its slash: beside /opt/a/lib.so, the name x.so becomes /opt/a/x.so.
    const size_t lastSlash = module.rfind('/');
    if (lastSlash == std::string::npos) return false;
    path.insert(0, module, 0, lastSlash + 1);
    return true;
}

} // namespace

FDynLibrary::FDynLibrary(const char16* path, bool addExtension)
{
    if (path) init(path, addExtension);
}

FDynLibrary::~FDynLibrary()
{
    unload();
}

bool FDynLibrary::init(const char16* path, bool addExtension)
{
    // A loaded object ignores the new path; call unload or detach first to switch modules.
    if (loaded) return true;
    isBundle = false;
    loadError.clear();
    const std::string given = toUtf8(path);

    // "Synth" is tried as Synth.bundle, then as Synth.so. Without the extension both attempts use
    // the same path, and loadBundle passes over anything that is not a folder.
    std::string bundlePath = given + (addExtension ? ".bundle" : "");
    if (makeAbsolute(bundlePath) && loadBundle(bundlePath))
    {
        isBundle = true;
        loaded = true;
        return true;
    }

    std::string imagePath = given + (addExtension ? ".so" : "");
    if (!makeAbsolute(imagePath))
    {
        if (loadError.empty()) loadError = "cannot place the relative module path " + given;
        return false;
    }
    handle = Platform::openCodeFile(imagePath);
    loaded = handle != nullptr;
    // An image that opens clears the error a broken bundle left. If both fail, the bundle's error
    // is kept, as it came first.
    if (loaded)
        loadError.clear();
    else if (loadError.empty())
        loadError = Platform::lastCodeError();
    return loaded;
}

std::string FDynLibrary::codeFileOf(std::string path)
{
    // Trailing slashes would make the name below empty; a lone "/" is kept.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!Platform::isDirectory(path)) return path;
    // The code of NAME.bundle is Contents/Linux/NAME.so.
    std::string name = path.substr(path.rfind('/') + 1);
    // Only the last extension goes, so My.Synth.bundle gives My.Synth. A name whose only dot comes
    // first stays whole.
    if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return path + "/Contents/Linux/" + name + ".so";
}

bool FDynLibrary::loadBundle(std::string folder)
{
    // Returns without setting loadError, so init reports the image's error when there is no bundle
    // folder.
    if (!Platform::isDirectory(folder)) return false;
    handle = Platform::openCodeFile(codeFileOf(std::move(folder)));
    if (!handle) loadError = Platform::lastCodeError();
    return handle != nullptr;
}

bool FDynLibrary::unload()
{
    if (!loaded) return false;
    // An image stays mapped: code of it may still be running or referenced.
    if (isBundle) Platform::closeCodeFile(handle);
    handle = nullptr;
    loaded = false;
    isBundle = false;
    return true;
}

// Forgets the handle without closing it, even for a bundle, so neither unload nor the destructor
// will close it later.
bool FDynLibrary::detach()
{
    if (!loaded) return false;
    handle = nullptr;
    loaded = false;
    isBundle = false;
    return true;
}

// An address from a bundle is valid only while its code stays mapped, so drop it before unload.
void* FDynLibrary::getProcAddress(const char8* name) const
{
    return loaded ? Platform::findCodeSymbol(handle, name) : nullptr;
}

bool FDynLibrary::getModulePath(String& result)
{
    std::string path;
    if (!Platform::pathOfCodeAt(reinterpret_cast<const void*>(&FDynLibrary::getModulePath), path))
        return false;
    return result.fromUTF8(path.c_str());
}

} // namespace Quelmarsh
