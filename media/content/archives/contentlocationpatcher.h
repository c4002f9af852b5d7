#pragma once

#include "base/fstring.h"
#include "cm/cmlinkedlist.h"
#include "media/model/classidentity.h"

namespace Quelmarsh
{
class FPath;
}

namespace Quelmarsh::QmMedia
{

// A rule that ties a library family, or a folder, to a list of texts. Not stored: it
// lives while the content manager runs.
class ContentLocationPatcher : public CmObject
{
public:
    QM_DECLARE_NAMED_CM_CLASS(ContentLocationPatcher, "QmMedia::ContentLocationPatcher", CmObject)

    ContentLocationPatcher(const String& name, const String& libraryFamily);
    // Keeps a copy of the path object (its clone); no library family.
    ContentLocationPatcher(const String& name, const FPath* path);
    // Copies of the texts, both names and the flag; the path is shared with a
    // reference of its own.
    ContentLocationPatcher(const ContentLocationPatcher& other);
    ContentLocationPatcher& operator=(const ContentLocationPatcher&) = delete;
    ~ContentLocationPatcher() override;

    // Appends a new CmString with the text; true when the list took it.
    bool addText(const char16* text);
    const CmLinkedList& getTexts() const { return texts; }
    const String& getName() const { return name; }
    const String& getLibraryFamily() const { return libraryFamily; }
    bool getFlag() const { return flag; }
    void setFlag(bool value) { flag = value; }
    // Borrowed; may be null.
    FPath* getPath() const { return path; }

    ContentLocationPatcher* clone() const override { return new ContentLocationPatcher(*this); }

private:
    CmLinkedList texts;
    String name;
    String libraryFamily;
    bool flag = false;
    FPath* path = nullptr;
};

} // namespace Quelmarsh::QmMedia
