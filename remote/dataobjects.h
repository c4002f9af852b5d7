#pragma once

#include "base/ftypes.h"
#include "core/listserializers.h"
#include "core/structures/lists.h"
#include "media/model/encodedstring.h"
#include "media/model/userattributedata.h"

#include <vector>

namespace Quelmarsh::Zentrome
{

// The argument and answer records of the remote media interface. Texts are held as
// EncodedString values inside the record; copying a record copies their texts and leaves
// their reference counts alone (the registered move carries them, see
// registerDataObjectTypes). Equality is memberwise unless a record says otherwise.

// One content library that a client announces for metadata import.
struct ContentArchive
{
    int32 versionMajor = 0;
    int32 versionMinor = 0;
    int64 metaDataUpdateFlags = 0;
    EncodedString guid;
    EncodedString libraryPath;
    EncodedString libraryName;
    EncodedString libraryFamilyName;
    EncodedString libraryManfacturer; // the name peers know it by
    EncodedString libraryBasePath;
    EncodedString protocol;

    friend bool operator==(const ContentArchive&, const ContentArchive&) = default;
};

// One entry of includeList.
struct IncludeArgs
{
    EncodedString uri;
    uint64 flags = 0; // IncludeFlags bits

    friend bool operator==(const IncludeArgs&, const IncludeArgs&) = default;
};

// A query with optional scan, and the key of a running query when its results are
// fetched.
struct ScanArgs
{
    int64 mediaReceiverID = 0;
    int64 ownerID = 0;
    int64 flags = 0;             // ScanArgsFlags bits
    Structures::Int8List filter; // a binary filter; empty for none
    EncodedString pathList;      // one text that the backend's path-list serializer decodes
    EncodedString scanFileTypes; // empty for the default file types

    // The file types take no part: two queries that differ only there are the same query.
    friend bool operator==(const ScanArgs& a, const ScanArgs& b)
    {
        return a.mediaReceiverID == b.mediaReceiverID && a.ownerID == b.ownerID && a.flags == b.flags &&
               a.filter == b.filter && a.pathList == b.pathList;
    }
};

// A request for the distinct values of one attribute.
struct CollectArgs
{
    int64 flags = 0; // CollectArgsFlags bits
    EncodedString attrId;
    Structures::Int8List filter;
    EncodedString pathList;

    friend bool operator==(const CollectArgs&, const CollectArgs&) = default;
};

// The generic answer record: query results, server messages, scan states, yes-or-no and
// configuration answers.
struct ResultArgs
{
    int64 mediaReceiverID = 0;
    int64 flags = 0; // ResultFlags or MessageFlags bits, or a scan state
    EncodedString results;
    Structures::Int8List data;

    friend bool operator==(const ResultArgs&, const ResultArgs&) = default;
};

// One attribute as it travels between client and server: the model's record of a user
// attribute. It travels under the field names attrId (id), attrName (displayName),
// metaInfo, attrType (type, -1 when it describes none), precision and flags (marks).
using RawAttributeRecord = ::Quelmarsh::UserAttributeData;

// The list types; each compares its elements in order.
using ContentArchiveList = std::vector<ContentArchive>;
using RawAttributeRecordList = std::vector<RawAttributeRecord>;
using EncodedStringList = std::vector<EncodedString>;
using IncludeArgsList = std::vector<IncludeArgs>;

} // namespace Quelmarsh::Zentrome

namespace Quelmarsh::Core
{
template <>
struct ListElementType<Zentrome::ContentArchiveList>
{
    static constexpr const char* name = "Zentrome::ContentArchive";
};
template <>
struct ListElementType<Zentrome::RawAttributeRecordList>
{
    static constexpr const char* name = "Zentrome::RawAttributeRecord";
};
template <>
struct ListElementType<Zentrome::EncodedStringList>
{
    static constexpr const char* name = "Zentrome::EncodedString";
};
template <>
struct ListElementType<Zentrome::IncludeArgsList>
{
    static constexpr const char* name = "Zentrome::IncludeArgs";
};
} // namespace Quelmarsh::Core
