/*
 * Loads vocabulary trees from bundle resources and flattens them into lists that can be scanned
 * without walking the tree. A request first looks in the cache, then loads the tree and, for
 * nodesOf, prepares the list for one attribute. The two public lookups take the lock and hold it
 * through loading; treeOf, load and prepare rely on that and take none themselves.
 */
#include "media/content/documents/vocabularylist.h"

#include "media/content/documents/utf8bytes.h"

#include "framework/filesystem/native/systemfolders.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/fstream.h"
#include "media/model/server/unode.h"

namespace Quelmarsh::QmMedia
{

VocabularyList::VocabularyList(std::optional<System::Bundle> bundle) : bundle(std::move(bundle)) {}

VocabularyList::~VocabularyList()
{
    // Gives up the one reference kept for each tree, so pointers from get() must not be used after
    // this.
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
    std::lock_guard locked(lock);
    return treeOf(listName);
}

const VocabularyList::Nodes* VocabularyList::nodesOf(const char8* listName, const char8* attributeId)
{
    if (!listName || !attributeId) return nullptr;
    std::lock_guard locked(lock);
    // The attribute is part of the key because search words depend on it: one list asked for with
    // two attributes is prepared twice, from the same tree.
    auto key = std::make_pair(std::string(listName), std::string(attributeId));
    auto found = prepared.find(key);
    if (found != prepared.end()) return &found->second;
    // Goes to treeOf and not get(), which would lock the same non-recursive mutex again and hang.
    UNode* tree = treeOf(listName);
    if (!tree) return nullptr;
    // Handing out the address works because std::map leaves its elements in place when others are
    // added.
    return &prepared.emplace(std::move(key), prepare(*tree, attributeId)).first->second;
}

UNode* VocabularyList::treeOf(const std::string& listName)
{
    auto found = trees.find(listName);
    if (found != trees.end()) return found->second;
    UNode* tree = load(listName);
    if (tree) trees.emplace(listName, tree);
    return tree;
}

VocabularyList::Nodes VocabularyList::prepare(UNode& root, const std::string& attributeId)
{
    Nodes nodes;
    // A lambda cannot name itself, so it receives itself as self in order to recurse.
    const auto visit = [&](const auto& self, UNode& node, int32 parent) -> void
    {
        Node entry;
        entry.name = node.getName();
        const std::string utf8 = utf8Bytes(entry.name);
        entry.lowerName = lowerCasedAscii(utf8);
        entry.words = &words.wordsOf(attributeId, utf8);
        entry.parent = parent;
        // Looks at the parent's entry, which is already in the list. The root (parent -1) and its
        // children (parent 0, whose own parent is -1) get false, deeper nodes true.
        entry.belowFirstLevel = parent >= 0 && nodes[size_t(parent)].parent >= 0;
        nodes.push_back(std::move(entry));
        // Kept as an index because later push_back calls may move the entries.
        const int32 index = int32(nodes.size()) - 1;
        // For a root with children A and B, where A has child C, the list is root, B, A, C with
        // parents -1, 0, 0, 2.
        for (int32 child = node.getChildCount() - 1; child >= 0; --child)
            if (UNode* childNode = node.getChild(child)) self(self, *childNode, index);
    };
    visit(visit, root, -1);
    return nodes;
}

UNode* VocabularyList::load(const std::string& listName) const
{
    SystemFolders::BundleResource resource;
    const std::string fileName = listName + ".xml";
    if (!SystemFolders::getBundleResource(resource, fileName.c_str(), bundle ? &*bundle : nullptr))
        return nullptr;
    auto* root = new UNode(String("root"), nullptr);
    const bool loaded = FXmlArchive::loadFromStream(resource.stream, listName.c_str(), root);
    // Released before the result is looked at, so both outcomes let go of the stream.
    resource.stream->release();
    if (loaded) return root;
    root->release();
    return nullptr;
}

} // namespace Quelmarsh::QmMedia
