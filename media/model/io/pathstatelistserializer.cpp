/*
 * Carries path states as two parallel lists in an attribute archive, which the list document
 * functions turn into XML and back. A path and its state are matched by position alone, so writing
 * appends to both lists or to neither, and reading advances both cursors in step.
 */
#include "media/model/io/pathstatelistserializer.h"

#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/archives/fattributes.h"
#include "media/model/io/xmllistdocument.h"
#include "media/model/listadapter.h"
#include "media/model/pathstateentry.h"

namespace Quelmarsh::MediaIO
{

namespace
{
constexpr const char8* kPathList = "pathlist";
constexpr const char8* kStateList = "scanstatelist";

// Prefers the raw word and falls back to getState. The queried interface comes with a reference,
// which is released once the word is read.
int32 stateWordOf(QmMedia::IPathState& state)
{
    auto* raw = queryInterfaceOf<QmMedia::MediaService::IPathStateRaw>(&state);
    if (!raw) return state.getState();
    const int32 word = raw->getRawState();
    raw->release();
    return word;
}
} // namespace

tresult PathStateListSerializer::toXml(QmMedia::ITConstList<QmMedia::IPathState>* states, IString* out)
{
    auto* root = new FAttributes;
    // A null list skips the loop and still writes a document, one without elements.
    for (int32 i = 0; states && i < states->size(); ++i)
    {
        QmMedia::IPathState* state = states->at(i);
        IPath2* path = state ? state->getPath() : nullptr;
        // Skips before either append; adding to just one list would shift every later pair.
        if (!path) continue;
        char16 text[IPath::kPathBufferUnits] = {};
        path->getFullText(text);
        root->appendToStringList(kPathList, text);
        root->appendToIntList(kStateList, stateWordOf(*state));
    }
    const tresult result = writeListDocument(*root, out);
    root->release();
    return result;
}

QmMedia::ITList<QmMedia::IPathState>* PathStateListSerializer::fromXml(const char8* text)
{
    auto* root = new FAttributes;
    if (!readListDocument(text, *root))
    {
        root->release();
        return nullptr;
    }
    auto* list = new QmMedia::ListAdapter<QmMedia::IPathState>;
    root->rewindListCursor(kPathList);
    root->rewindListCursor(kStateList);
    String pathText;
    // The path list sets the number of entries; surplus states are never read.
    while (root->getNextListString(kPathList, pathText))
    {
        int32 state = 0;
        if (!root->getNextListInt(kStateList, state)) state = 0;
        pathText.toWideString(kCP_Default);
        FNPath* path = FNPath::fromNativePath(pathText.text16(), kPathFolder);
        auto* entry = new PathStateEntry(state, path ? path->asInterface() : nullptr);
        list->addItem(entry);
        entry->release();
        if (path) path->release();
    }
    root->release();
    return list;
}

} // namespace Quelmarsh::MediaIO
