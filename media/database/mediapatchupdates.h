#pragma once

#include "base/ftypes.h"
#include "media/content/documents/mediapatchprocessor.h"

#include <memory>

namespace Quelmarsh::Sqlite
{
class Connection;
}

namespace Quelmarsh::QmMedia::MediaService
{

class MediaTable;

// Where the entries of one media patch document go: the media table of one database,
// on the writer's connection inside its open transaction, for one kind of content
// update. Borrowed for as long as the document is processed.
struct MediaPatchTarget
{
    MediaTable* table = nullptr;
    Sqlite::Connection* connection = nullptr;
    int32 updateKind = 0;
};

// The processor's context for the target: a new filter stack for every filter, the
// group and update handlers below.
std::shared_ptr<MediaPatchProcessor::Context> makeMediaPatchContext(const MediaPatchTarget& target);

// A "Group" entry: records the display name "Name" for the group "Key" unless the group
// is defined. Throws std::out_of_range without either key.
void defineMediaPatchGroup(const MediaPatchProcessor::PairMap& group);

// An "Update" entry: sets the attribute "Key" (and its flags, when "Flags" is given) on
// every row the filter selects, with the value and flags bound to the statement. An
// entry that does not concern the target's kind of update is passed over; so is one
// whose attribute cannot be had (an unregistered key becomes a user attribute with
// columns only for a text, integer, bool or real type and an identifier key) and one
// whose filter has conditions of which none can be written as SQL, so that it never
// turns into an update of every row. A filter without conditions selects every row.
// Throws std::out_of_range without "Type", or without "Value" for a type other than
// "OBJECT". A statement that fails is logged by the connection and the run goes on.
void applyMediaPatchUpdate(const MediaPatchTarget& target, IFilter* filter,
                           const MediaPatchProcessor::PairMap& update);

} // namespace Quelmarsh::QmMedia::MediaService
