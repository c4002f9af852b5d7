#pragma once

#include "base/ftypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quelmarsh::Qyx3::Hosting::Platform
{

// A plug-in bundle on Linux: a folder NAME.bundle whose code is Contents/Linux/NAME.so
// (or, without that file, the first .so there by name) and whose resources lie in
// Contents/Resources. The loader's handle of the code is the bundle reference that
// the module's "bundleEntry" receives. Loaded code stays loaded: a module's code is
// never taken away under objects it may have handed out.
class Bundle
{
public:
    // Null when the folder holds no code file.
    static std::unique_ptr<Bundle> create(const std::string& folder);

    // Loads the code with immediate binding and local symbols; false with the
    // loader's text (possibly empty) when it cannot.
    bool loadExecutable(std::string& error);
    // An exported symbol of the loaded code, or null.
    void* symbol(const char8* name) const;
    // The loaded code's handle, or null before a load.
    void* reference() const { return handle; }
    const std::string& codeFile() const { return code; }

private:
    explicit Bundle(std::string codeFile) : code(std::move(codeFile)) {}

    std::string code;
    void* handle = nullptr;
};

// The resource files of a bundle folder with the extension in the sub-folder of
// Contents/Resources, by name.
std::vector<std::string> bundleResources(const std::string& folder, const std::string& extension,
                                         const std::string& subFolder);
// The resource NAME.EXTENSION in Contents/Resources when it is a file there.
std::optional<std::string> bundleResource(const std::string& folder, const std::string& name,
                                          const std::string& extension);

// Whether the bundle's Contents/Linux holds a shared object of this machine's code:
// an ELF file of the running program's class, byte order and machine.
bool holdsMachineCode(const std::string& folder);

// The folders plug-in modules are installed in, in the order they are searched:
// $HOME/.qyx3, /usr/local/lib/qyx3 and the running program's bundle's Contents/Qyx3.
std::vector<std::string> pluginFolders();

} // namespace Quelmarsh::Qyx3::Hosting::Platform
