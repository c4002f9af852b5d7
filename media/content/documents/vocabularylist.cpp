#include "media/content/documents/vocabularylist.h"

#include "framework/filesystem/native/systemfolders.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/fstream.h"
#include "media/model/server/unode.h"

namespace Quelmarsh::QmMedia
{

VocabularyList::VocabularyList(std::optional<System::Bundle> bundle) : bundle(std::move(bundle)) {}

VocabularyList::~VocabularyList()
{
    for (auto& [name, tree] : trees)
        tree->release();
}

VocabularyList& VocabularyList::shared()
{
    static VocabularyList lists;
    return lists;
}

UNode* VocabularyList::get(const char8* listName)
{
    if (!listName) return nullptr;
    std::lock_guard locked(treesLock);
    auto found = trees.find(listName);
    if (found != trees.end()) return found->second;
    UNode* tree = load(listName);
    if (tree) trees.emplace(listName, tree);
    return tree;
}

UNode* VocabularyList::load(const std::string& listName) const
{
    SystemFolders::BundleResource resource;
    const std::string fileName = listName + ".xml";
    if (!SystemFolders::getBundleResource(resource, fileName.c_str(), bundle ? &*bundle : nullptr))
        return nullptr;
    auto* root = new UNode(String("root"), nullptr);
    const bool loaded = FXmlArchive::loadFromStream(resource.stream, listName.c_str(), root);
    resource.stream->release();
    if (loaded) return root;
    root->release();
    return nullptr;
}

} // namespace Quelmarsh::QmMedia
