#pragma once

#include "base/fstring.h"
#include "media/content/documents/pathwords.h"
#include "system/info/bundle.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Quelmarsh
{
class UNode;
}

namespace Quelmarsh::QmMedia
{

// The vocabulary of the path-information migration: the node trees of the lists
// "typelist", "stylelist", "propertylist", "moodlist" and "articulationlist", each
// the resource "<list>.xml" of a bundle (an XML attribute archive whose root element
// is named like the list), and the cache of their node names' search words.
//
// Trees are loaded on first use and kept; a list that cannot be loaded is tried again
// at the next call. Loading, the word cache and the prepared node lists are filled
// under locks, so scanner threads and the database writer may migrate at once; what
// they hand out is never changed again and is read without a lock.
class VocabularyList
{
public:
    // One node of a list as the migration reads it.
    struct Node
    {
        String name;           // as written
        std::string lowerName; // UTF-8, lower-cased
        const SearchWordCache::Words* words = nullptr;
        int32 parent = -1; // index in the prepared list; -1 for the root
        bool belowFirstLevel = false;
    };
    using Nodes = std::vector<Node>;

    // From the resources of the bundle; without one, of the program's own bundle.
    explicit VocabularyList(std::optional<System::Bundle> bundle = std::nullopt);
    ~VocabularyList();
    VocabularyList(const VocabularyList&) = delete;
    VocabularyList& operator=(const VocabularyList&) = delete;

    // The process-wide vocabulary from the program's own bundle.
    static VocabularyList& shared();

    // The list's tree below a node named "root"; null when it cannot be loaded. The
    // tree lives as long as this object.
    UNode* get(const char8* listName);

    // The nodes of the list's tree, the root first, in the order a walk visits them:
    // each node before its children, the children from the last to the first. Search
    // words are those of the attribute the list fills. Null when the list cannot be
    // loaded; otherwise valid as long as this object.
    const Nodes* nodesOf(const char8* listName, const char8* attributeId);

private:
    UNode* load(const std::string& listName) const;
    UNode* treeOf(const std::string& listName);
    Nodes prepare(UNode& root, const std::string& attributeId);

    const std::optional<System::Bundle> bundle;
    std::mutex lock;
    std::map<std::string, UNode*> trees;
    std::map<std::pair<std::string, std::string>, Nodes> prepared;
    SearchWordCache words;
};

} // namespace Quelmarsh::QmMedia
