/*
 * Presents one content location through IContent by forwarding to it, and keeps a reference on it
 * from construction to destruction.
 */
#include "media/content/manager/contentview.h"

#include "framework/filesystem/paths/fpath.h"
#include "media/content/archives/contentlocation.h"

namespace Quelmarsh::QmMedia
{

ContentView::ContentView(ContentLocation* location) : location(location)
{
    location->addRef();
}

ContentView::~ContentView()
{
    location->release();
}

const String& ContentView::mediaTypeName() const
{
    return location->getMediaTypeName();
}

bool ContentView::hasOwnMediaTypeName() const
{
    FPath* folder = location->getPath();
    // No folder gives false. A folder "Brass" with the type name "brass" gives true, because case
    // counts.
    return folder && location->getMediaTypeName().compare(folder->getName()) != 0;
}

int32 ContentView::contentType() const
{
    return location->getContentType();
}

FPath* ContentView::path() const
{
    return location->getPath();
}

} // namespace Quelmarsh::QmMedia
