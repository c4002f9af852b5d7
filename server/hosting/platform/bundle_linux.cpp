/*
 * Finds and loads the code of plug-in bundles, lists their resources and names the folders to
 * search. A bundle is first created from its folder, which only picks a code file; loadExecutable
 * then opens it, and symbol looks names up through the resulting handle. Separately,
 * holdsMachineCode compares ELF headers with the running program's own, so a scan can reject
 * foreign code without loading it. File system errors are not reported: they end a listing early
 * or count as a missing file.
 */
#include "server/hosting/platform/bundle.h"

#include "base/platform/dynlibloader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>

namespace Quelmarsh::Qyx3::Hosting::Platform
{
namespace
{

namespace fs = std::filesystem;

// The .so files in Contents/Linux, by name.
std::vector<fs::path> codeFilesOf(const fs::path& folder)
{
    std::vector<fs::path> files;
    // With the error code the iterator does not throw: a missing Contents/Linux makes it the end
    // iterator at once, and the list stays empty.
    std::error_code error;
    for (fs::directory_iterator entry(folder / "Contents" / "Linux", error), end; !error && entry != end;
         entry.increment(error))
        if (entry->path().extension() == ".so" && entry->is_regular_file(error)) files.push_back(entry->path());
    // A directory is read in no particular order; sorting makes the fallback to the first file the
    // same on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// The folder without trailing '/', so "T.bundle/" names NAME "T".
fs::path withoutTrailingSlash(std::string folder)
{
    // The size test keeps a lone "/" from becoming an empty path.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return fs::path(folder);
}

// The identifying bytes of an ELF header: class, byte order, type and machine.
struct ElfIdentity
{
    unsigned char elfClass = 0;
    unsigned char byteOrder = 0;
    uint16 machine = 0;
    uint16 type = 0;
    bool valid = false;
};

ElfIdentity identityOf(const fs::path& file)
{
    ElfIdentity identity;
    // 20 bytes: the 16 identifying bytes, then e_type and e_machine with two bytes each. Both ELF
    // classes share this layout, so the class need not be known first.
    unsigned char header[EI_NIDENT + 2 * sizeof(uint16)] = {};
    std::ifstream stream(file, std::ios::binary);
    // A file that cannot be opened or is shorter than the header leaves valid false, and so
    // matches nothing.
    if (!stream.read(reinterpret_cast<char*>(header), sizeof header)) return identity;
    if (std::memcmp(header, ELFMAG, SELFMAG) != 0) return identity;
    identity.elfClass = header[EI_CLASS];
    identity.byteOrder = header[EI_DATA];
    // e_type and e_machine follow the identification, in the file's byte order; a file
    // of another byte order never matches anyway, so this machine's order reads them.
    std::memcpy(&identity.type, header + EI_NIDENT, sizeof(uint16));
    std::memcpy(&identity.machine, header + EI_NIDENT + sizeof(uint16), sizeof(uint16));
    identity.valid = true;
    return identity;
}

const ElfIdentity& programIdentity()
{
    // Read once, on first use, since a running program's own header does not change. A failed read
    // is kept as well, and holdsMachineCode then answers false for every bundle.
    static const ElfIdentity identity = identityOf("/proc/self/exe");
    return identity;
}

} // namespace

std::unique_ptr<Bundle> Bundle::create(const std::string& folder)
{
    const std::vector<fs::path> files = codeFilesOf(withoutTrailingSlash(folder));
    if (files.empty()) return nullptr;
    const fs::path folderPath = withoutTrailingSlash(folder);
    // For "/p/T.bundle" the stem is "T", so "T.so" is taken even when "A.so" sorts before it. The
    // path is built from the same parts as the listed ones, so the comparison below can match.
    const fs::path named = folderPath / "Contents" / "Linux" / (folderPath.stem().string() + ".so");
    const bool hasNamed = std::find(files.begin(), files.end(), named) != files.end();
    return std::unique_ptr<Bundle>(new Bundle((hasNamed ? named : files.front()).string()));
}

bool Bundle::loadExecutable(std::string& error)
{
    // A second call keeps the open handle and leaves error untouched.
    if (handle) return true;
    handle = Quelmarsh::Platform::openCodeFile(code);
    // Asked for directly after the failed open, before another loader call can replace the text.
    if (!handle) error = Quelmarsh::Platform::lastCodeError();
    return handle != nullptr;
}

void* Bundle::symbol(const char8* name) const
{
    return Quelmarsh::Platform::findCodeSymbol(handle, name);
}

std::vector<std::string> bundleResources(const std::string& folder, const std::string& extension,
                                         const std::string& subFolder)
{
    std::vector<std::string> files;
    std::error_code error;
    // A sub-folder that does not exist gives an empty list, not an error.
    const fs::path resources = withoutTrailingSlash(folder) / "Contents" / "Resources" / subFolder;
    for (fs::directory_iterator entry(resources, error), end; !error && entry != end; entry.increment(error))
        if (entry->path().extension() == "." + extension && entry->is_regular_file(error))
            files.push_back(entry->path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::string> bundleResource(const std::string& folder, const std::string& name,
                                          const std::string& extension)
{
    const fs::path file = withoutTrailingSlash(folder) / "Contents" / "Resources" / (name + "." + extension);
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    return file.string();
}

bool holdsMachineCode(const std::string& folder)
{
    const ElfIdentity& own = programIdentity();
    if (!own.valid) return false;
    for (const fs::path& file : codeFilesOf(withoutTrailingSlash(folder)))
    {
        const ElfIdentity identity = identityOf(file);
        // Shared objects have type ET_DYN, which rules out object files and core dumps. Class,
        // byte order and machine must all agree, so a 32-bit file is refused by a 64-bit program
        // even where the machine family is the same.
        if (identity.valid && identity.type == ET_DYN && identity.elfClass == own.elfClass &&
            identity.byteOrder == own.byteOrder && identity.machine == own.machine)
            return true;
    }
    return false;
}

std::vector<std::string> pluginFolders()
{
    std::vector<std::string> folders;
    // An unset or empty HOME is left out, as it would otherwise give "/.qyx3" at the file system's
    // root.
    if (const char* home = std::getenv("HOME"); home && *home) folders.push_back(std::string(home) + "/.qyx3");
    folders.push_back("/usr/local/lib/qyx3");
    // The program is <bundle>/Contents/Linux/<program>.
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    // For "/o/H.bundle/Contents/Linux/h" two steps up lead to "/o/H.bundle/Contents", and the
    // folder becomes "/o/H.bundle/Contents/Qyx3". It is added without a check that it exists; the
    // module scan passes over folders it cannot resolve.
    if (!error) folders.push_back((program.parent_path().parent_path() / "Qyx3").string());
    return folders;
}

} // namespace Quelmarsh::Qyx3::Hosting::Platform
