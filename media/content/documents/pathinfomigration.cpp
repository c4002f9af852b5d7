#include "media/content/documents/pathinfomigration.h"

#include "base/codepage.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/ipath.h"
#include "framework/services/logentry.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "media/content/documents/attributemigratorimp.h"
#include "media/content/documents/vocabularylist.h"
#include "media/model/server/unode.h"

namespace Quelmarsh::QmMedia
{

namespace
{

struct ListTarget
{
    const char8* list;
    const char8* attribute;
    bool bestNode;          // else every matching node
    const char8* companion; // attribute sets also get the text before the first "|"
};

constexpr ListTarget kListTargets[] = {
    {"typelist", "MusicalInstrument", true, "MusicalCategory"},
    {"stylelist", "MusicalSubStyle", true, "MusicalStyle"},
    {"propertylist", "MusicalProperties", false, nullptr},
    {"moodlist", "MusicalMoods", false, nullptr},
    {"articulationlist", "MusicalArticulations", false, nullptr},
};

std::string utf8Of(const String& text)
{
    String copy(text);
    if (copy.isEmpty()) return {};
    if (copy.isWideString()) copy.toMultiByte(kCP_Utf8);
    return std::string(copy.text8(), size_t(copy.length()));
}

// A text value as it is, a path object by its full text; false for anything else.
bool pathTextOf(const FVariant& value, std::string& text)
{
    if (value.getKind() == FVariant::kString8 || value.getKind() == FVariant::kString16)
    {
        String path;
        path.fromVariant(value);
        text = utf8Of(path);
        return true;
    }
    if (value.getKind() != FVariant::kObject) return false;
    const IPtr<IPath> path = owned(queryInterfaceOf<IPath>(value.getObject()));
    if (!path) return false;
    char16 buffer[IPath::kPathBufferUnits] = {};
    if (path->getFullText(buffer) != kResultOk) return false;
    text = utf8Of(String(buffer));
    return true;
}

bool isArchiveLocation(const std::string& path)
{
    String wide(path.c_str());
    wide.toWideString(kCP_Utf8);
    return FArchiveManager::isArchiveUrl(wide.text16());
}

// Walks a list's tree for one medium: each node before its children, the children
// from the last to the first.
class TreeWalk
{
public:
    TreeWalk(SearchWordCache& words, const char8* attributeId, const std::string& searchText)
        : words(words), attributeId(attributeId), searchText(searchText)
    {
    }

    // The parent's and the node's name of the best-scoring node (just the node's
    // below the root): each of the node's words that stands in the path counts 1,
    // each of the parent's 10. Only a strictly higher score replaces the best.
    String bestNode(UNode& root)
    {
        visit(root, [this](UNode& node) { scoreNode(node); });
        return std::move(best);
    }

    // The names of every node, the root included, whose whole lower-cased name
    // stands in the path, joined by "|".
    String matchingNodes(UNode& root)
    {
        String names;
        visit(root,
              [this, &names](UNode& node)
              {
                  if (!wordMatches(searchText, searchTextOfName(node))) return;
                  if (!names.isEmpty()) names.append('|');
                  names.append(node.getName());
              });
        return names;
    }

private:
    template <class Visitor>
    void visit(UNode& node, const Visitor& visitor)
    {
        visitor(node);
        for (int32 index = node.getChildCount() - 1; index >= 0; --index)
            if (UNode* child = node.getChild(index)) visit(*child, visitor);
    }

    static std::string searchTextOfName(const UNode& node)
    {
        std::string name = utf8Of(node.getName());
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return name;
    }

    int32 matchingWords(const UNode& node)
    {
        int32 count = 0;
        for (const std::string& word : words.wordsOf(attributeId, utf8Of(node.getName())))
            if (wordMatches(searchText, word)) ++count;
        return count;
    }

    void scoreNode(UNode& node)
    {
        UNode* parent = node.getParent();
        if (!parent) return;
        const bool belowFirstLevel = parent->getParent() != nullptr;
        int32 score = matchingWords(node);
        if (belowFirstLevel) score += 10 * matchingWords(*parent);
        if (score <= bestScore) return;
        bestScore = score;
        best = belowFirstLevel ? String(parent->getName()) : String();
        if (belowFirstLevel) best.append('|');
        best.append(node.getName());
    }

    SearchWordCache& words;
    const char8* attributeId;
    const std::string& searchText;
    int32 bestScore = 0;
    String best;
};

} // namespace

PathInfoMigration::PathInfoMigration(VocabularyList& lists) : ValuesMigration("FilePath"), lists(lists) {}

void PathInfoMigration::registerIfEnabled(AttributeMigratorImp& migrator)
{
    // A missing file or value counts as 0.
    FAttributes settings;
    FXmlArchive::loadAttributesFile(u"Defaults", "Defaults", settings);
    const int64 enabled = settings.getIntValue("MigratePathInfo");
    logPrintf(migrator.getLogWriter(), "Migrate path info:%lld\n", static_cast<long long>(enabled));
    if (enabled != 0) migrator.addMigration(std::make_unique<PathInfoMigration>(VocabularyList::shared()));
}

bool PathInfoMigration::migrateValues(MigrationValues& values)
{
    FVariant filePath;
    std::string path;
    if (!values.read("FilePath", filePath) || !pathTextOf(filePath, path)) return false;
    if (path.empty() || isArchiveLocation(path)) return false;

    const std::string searchText = searchTextOf(path);
    bool produced = false;
    for (const ListTarget& target : kListTargets)
    {
        if (values.isPresent(target.attribute)) continue;
        UNode* tree = lists.get(target.list);
        if (!tree) continue;
        TreeWalk walk(lists.searchWords(), target.attribute, searchText);
        const String text = target.bestNode ? walk.bestNode(*tree) : walk.matchingNodes(*tree);
        if (text.isEmpty()) continue;
        produced = true;
        if (target.companion && values.isAttributeSet() && text.findNext(1, char8('|')) > 0)
        {
            String head;
            text.extract(head, 0, text.findNext(0, char8('|')));
            values.write(target.companion, head);
        }
        values.write(target.attribute, text);
    }
    return produced;
}

} // namespace Quelmarsh::QmMedia
