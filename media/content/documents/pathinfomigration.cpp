#include "media/content/documents/pathinfomigration.h"

#include "base/codepage.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/ipath.h"
#include "framework/services/logentry.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "media/content/documents/attributemigratorimp.h"
#include "media/content/documents/utf8bytes.h"
#include "media/content/documents/vocabularylist.h"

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

// A text value as it is, a path object by its full text; false for anything else.
bool pathTextOf(const FVariant& value, std::string& text)
{
    if (value.getKind() == FVariant::kString8 || value.getKind() == FVariant::kString16)
    {
        String path;
        path.fromVariant(value);
        text = utf8Bytes(path);
        return true;
    }
    if (value.getKind() != FVariant::kObject) return false;
    const IPtr<IPath> path = owned(queryInterfaceOf<IPath>(value.getObject()));
    if (!path) return false;
    char16 buffer[IPath::kPathBufferUnits] = {};
    if (path->getFullText(buffer) != kResultOk) return false;
    text = utf8Bytes(String(buffer));
    return true;
}

bool isArchiveLocation(const std::string& path)
{
    String wide(path.c_str());
    wide.toWideString(kCP_Utf8);
    return FArchiveManager::isArchiveUrl(wide.text16());
}

// The parent's and the node's name of the best-scoring node (just the node's on the
// first level): each of the node's words that stands in the path counts 1, each of
// the parent's 10. Only a strictly higher score replaces the best, so a tie keeps
// the node visited first.
String bestNode(const VocabularyList::Nodes& nodes, const std::string& searchText)
{
    std::vector<int32> matches(nodes.size(), -1);
    const auto matchingWords = [&](size_t index)
    {
        if (matches[index] < 0)
        {
            matches[index] = 0;
            for (const std::string& word : *nodes[index].words)
                if (wordMatches(searchText, word)) ++matches[index];
        }
        return matches[index];
    };

    int32 bestScore = 0;
    const VocabularyList::Node* best = nullptr;
    for (size_t index = 0; index < nodes.size(); ++index)
    {
        const VocabularyList::Node& node = nodes[index];
        if (node.parent < 0) continue;
        int32 score = matchingWords(index);
        if (node.belowFirstLevel) score += 10 * matchingWords(size_t(node.parent));
        if (score <= bestScore) continue;
        bestScore = score;
        best = &node;
    }
    if (!best) return {};
    if (!best->belowFirstLevel) return best->name;
    String text(nodes[size_t(best->parent)].name);
    text.append('|');
    return text.append(best->name);
}

// The names of every node, the root included, whose whole lower-cased name stands in
// the path, joined by "|".
String matchingNodes(const VocabularyList::Nodes& nodes, const std::string& searchText)
{
    String names;
    for (const VocabularyList::Node& node : nodes)
        if (wordMatches(searchText, node.lowerName))
        {
            if (!names.isEmpty()) names.append('|');
            names.append(node.name);
        }
    return names;
}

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
        const VocabularyList::Nodes* nodes = lists.nodesOf(target.list, target.attribute);
        if (!nodes) continue;
        const String text =
            target.bestNode ? bestNode(*nodes, searchText) : matchingNodes(*nodes, searchText);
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
