#pragma once

#include "base/ftypes.h"

#include <string>

namespace Quelmarsh::NativeFolders
{

// Where a folder is looked for.
enum Domain : int32
{
    kUserDomain = -32763,
    kNetworkDomain = -32764,
    kLocalDomain = -32765,
    kOnAppropriateDisk = -32767,
};

constexpr uint32 fourCharCode(const char (&code)[5])
{
    return uint32(uint8(code[0])) << 24 | uint32(uint8(code[1])) << 16 | uint32(uint8(code[2])) << 8 |
           uint32(uint8(code[3]));
}

// Kinds of folders.
enum FolderType : uint32
{
    kApplicationSupport = fourCharCode("asup"),
    kTemporary = fourCharCode("temp"),
    kUserTemporary = fourCharCode("utmp"),
    kCurrentUser = fourCharCode("cusr"),
    kPictures = fourCharCode("pdoc"),
    kMusic = 0xB5646F63, // 'µdoc' in Mac Roman
    kDocuments = fourCharCode("docs"),
    kMovies = fourCharCode("mdoc"),
    kDownloads = fourCharCode("down"),
    kDesktop = fourCharCode("desk"),
    kTrash = fourCharCode("trsh"),
};

// The folder of a type in a domain, following the XDG base and user directories:
// application support is $XDG_DATA_HOME for the user and the machine-wide data folder
// for the local domain (none for the network); the temporary folders are $TMPDIR or
// /tmp; pictures, music, documents, movies, downloads and desktop come from
// user-dirs.dirs, else the home folder; the trash is the home folder's XDG trash.
// Empty when the platform has no such folder. Nothing is created here.
std::string folderPath(int32 domain, uint32 type);

// Whether folderPath's folder is made when it is missing (the temporary folders are not).
bool isCreatedWhenMissing(uint32 type);

} // namespace Quelmarsh::NativeFolders
