#pragma once

#include "base/ftypes.h"
#include "media/content/documents/pathwords.h"
#include "system/info/bundle.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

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
// at the next call. Loading and the word cache are locked, so scanner threads and the
// database writer may migrate at once; a loaded tree is never changed again and is
// read without a lock.
class VocabularyList
{
public:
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

    SearchWordCache& searchWords() { return words; }

private:
    UNode* load(const std::string& listName) const;

    const std::optional<System::Bundle> bundle;
    std::mutex treesLock;
    std::map<std::string, UNode*> trees;
    SearchWordCache words;
};

} // namespace Quelmarsh::QmMedia
