#pragma once

#include "base/funknownimpl.h"
#include "media/model/io/ilistserializers.h"
#include "media/model/listadapter.h"

#include <optional>
#include <string>

namespace Quelmarsh::MediaIO
{

// The path list's text form, UTF-8: items "<kind digit><full text>" joined by single
// "|" bytes, the empty text for an empty list. Reading keeps the items that start with
// '0' (a file) or '1' (a folder), as native paths typed by their extension without
// touching the disk; every other item, the empty one too, is skipped.
class PathListSerializer : public FUnknownImpl::ImplementsImpl<IPathListSerializer>
{
public:
    // Null arguments answer 2.
    tresult write(QmMedia::ITConstList<IPath>* paths, IStringResult* out) override;
    QmMedia::ITList<IPath>* read(const char8* text) override;

    // The text of the list; nothing when a path cannot be carried. Null elements are
    // skipped.
    static std::optional<std::string> format(QmMedia::ITConstList<IPath>& paths);
    // A new list for the caller.
    static QmMedia::ListAdapter<IPath>* parse(const char8* text);
};

} // namespace Quelmarsh::MediaIO
