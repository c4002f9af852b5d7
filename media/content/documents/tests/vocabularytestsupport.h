#pragma once

#include "system/info/bundle.h"
#include "system/tests/fs_testsupport.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::Testing
{

// A node of a vocabulary tree in the XML attribute-archive form of a named node.
struct VocabularyNode
{
    std::string name;
    std::vector<VocabularyNode> children;

    std::string xml(int& nextId, const std::string& indent) const
    {
        std::string out = indent + "<obj class=\"UNode\" ID=\"" + std::to_string(nextId++) + "\">\n" +
                          indent + "   <string name=\"String\" value=\"" + name + "\"/>\n" +
                          childrenXml(nextId, indent + "   ") + indent + "</obj>\n";
        return out;
    }
    std::string childrenXml(int& nextId, const std::string& indent) const
    {
        if (children.empty()) return {};
        std::string out = indent + "<list name=\"Children\" type=\"obj\">\n";
        for (const VocabularyNode& child : children)
            out += child.xml(nextId, indent + "   ");
        return out + indent + "</list>\n";
    }
};

// The resource document of a list: the root element named like the list holds the
// first level of the tree.
inline std::string vocabularyDocument(const std::string& listName,
                                      const std::vector<VocabularyNode>& firstLevel)
{
    int nextId = 1;
    const VocabularyNode root{"", firstLevel};
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + listName + ">\n" +
           root.childrenXml(nextId, "   ") + "</" + listName + ">\n";
}

// A bundle in a temporary folder whose resources are vocabulary lists.
class VocabularyBundle
{
public:
    VocabularyBundle() { std::filesystem::create_directories(resources()); }

    void write(const std::string& listName, const std::string& document) const
    {
        std::ofstream(resources() + "/" + listName + ".xml", std::ios::binary) << document;
    }
    System::Bundle bundle() const { return System::Bundle(folder / "Vocab.bundle"); }

private:
    std::string resources() const { return folder / "Vocab.bundle/Contents/Resources"; }

    FS::Testing::TemporaryFolder folder;
};

} // namespace Quelmarsh::QmMedia::Testing
