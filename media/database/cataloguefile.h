#pragma once

#include <ctime>
#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

// Setting a damaged catalogue aside. The file is never deleted: it is renamed beside
// itself to "<name>.<why>-<UTC time as YYYYMMDDTHHMMSSZ>" (with "-2", "-3" … when that
// name is taken) and made owner-only (0600, a folder 0700), so that the user can still
// look at it and a new catalogue can take its name. A journal beside it
// ("<name>-journal") goes along under the new name with "-journal", so that SQLite never
// plays it back into the new file.
struct SetAsideResult
{
    bool done = false;
    std::string newPath; // when done
    std::string error;   // when not: what the file system said
};

SetAsideResult setCatalogueAside(const std::string& path, const std::string& why, std::time_t now);

} // namespace Quelmarsh::QmMedia::MediaService
