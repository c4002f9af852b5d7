#include "framework/services/translatorfiles.h"

#include "framework/filesystem/paths/fpath.h"
#include "system/info/applicationpaths.h"

#include <fstream>
#include <iterator>

namespace Quelmarsh::TranslatorFiles
{

namespace
{

bool readWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

std::string inFolder(const Core::String& folder, std::string_view name)
{
    return folder.empty() ? std::string() : std::string(folder) + "/" + std::string(name);
}

} // namespace

bool contentsFileExists(std::string_view name)
{
    const std::string path = inFolder(System::applicationPaths().contentsPath, name);
    return !path.empty() && std::ifstream(path).good();
}

bool readContentsFile(std::string_view name, std::string& bytes)
{
    const std::string path = inFolder(System::applicationPaths().contentsPath, name);
    return !path.empty() && readWholeFile(path, bytes);
}

bool readPreferencesFile(std::string_view name, std::string& bytes)
{
    const std::string path = inFolder(System::applicationPaths().preferencesPath, name);
    return !path.empty() && readWholeFile(path, bytes);
}

bool readFile(const FPath& path, std::string& bytes)
{
    String text;
    if (!path.getText(text)) return false;
    String utf8(text);
    utf8.toMultiByte(kCP_Utf8);
    return readWholeFile(utf8.text8(), bytes);
}

bool writePreferencesFile(std::string_view name, std::string_view bytes)
{
    const std::string path = inFolder(System::applicationPaths().preferencesPath, name);
    if (path.empty()) return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.good();
}

} // namespace Quelmarsh::TranslatorFiles
