#pragma once

#include "base/fstring.h"

#include <string>

namespace Quelmarsh::Sqlite
{
class Connection;
}

namespace Quelmarsh::QmMedia
{
class IAttributes;
}

namespace Quelmarsh::QmMedia::MediaService
{

// The identity of installed archived content as its rows in the database carry it.
struct ArchivedContentSet
{
    String contentSet;  // the stored MediaContentSet
    String libraryName; // the stored MediaLibraryName; empty when NULL
};

// The set ids are the last 26 bytes of a MediaContentSet text.
constexpr size_t kContentSetIdLength = 26;

// The first archived row ("qyxsound://" URLs) whose MediaContentSet ends with "|" and
// the set id of the text, on the caller's connection and inside its transaction. The
// id is matched literally ("%", "_" and "\" in it are no wildcards). False for a text
// shorter than the id, or when no row matches. OUT: found.
bool findArchivedContentSet(Sqlite::Connection* connection, const std::string& setText,
                            ArchivedContentSet& found);

// Gives a medium that belongs to installed archived content that content's set
// identity: MediaContentSet and, when the stored one is not empty, MediaLibraryName,
// each with flags 2. A set without MediaContentSet, or one no archived row matches,
// stays as it is.
void harmonizeContentSet(IAttributes* attributes, Sqlite::Connection* connection);

} // namespace Quelmarsh::QmMedia::MediaService
