/*
 * Builds, copies and destroys a rule made of a name, a library family or folder path, and a list
 * of texts that it owns.
 */
#include "media/content/archives/contentlocationpatcher.h"

#include "cm/cmstring.h"
#include "framework/filesystem/paths/fpath.h"

namespace Quelmarsh::QmMedia
{

// Named for the class-name checks only: a patcher is never created by name.
MetaClass ContentLocationPatcher::metaClassRecord("QmMedia::ContentLocationPatcher", nullptr, nullptr,
                                                  &CmObject::metaClassRecord);

ContentLocationPatcher::ContentLocationPatcher(const String& name, const String& libraryFamily)
    : name(name), libraryFamily(libraryFamily)
{
    // Ownership is set before a text can be added, so the list disposes of the strings that
    // addText() creates.
    texts.setOwnership(CmContainer::kOwned);
}

ContentLocationPatcher::ContentLocationPatcher(const String& name, const FPath* path)
    : name(name), path(path ? path->clone() : nullptr)
{
    texts.setOwnership(CmContainer::kOwned);
}

ContentLocationPatcher::ContentLocationPatcher(const ContentLocationPatcher& other)
    : CmObject(), name(other.name), libraryFamily(other.libraryFamily), flag(other.flag), path(other.path)
{
    // An owning list clones the other's strings.
    texts.copyFrom(other.texts);
    // The path constructor holds a clone made for it, but a copy points at the same object as its
    // source. It needs this extra reference because both destructors release the path.
    if (path) path->addRef();
}

ContentLocationPatcher::~ContentLocationPatcher()
{
    if (path) path->release();
}

bool ContentLocationPatcher::addText(const char16* text)
{
    // Null is refused before a string is created for it.
    if (!text) return false;
    return texts.add(new CmString(text));
}

} // namespace Quelmarsh::QmMedia
