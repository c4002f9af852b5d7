/*
 * Finds one string in a property list by following parser events instead of building a tree.
 * readPropertyListString loads the file, runs the parser over the bytes with a StringOfKey as
 * processor, and that object stops the parse as soon as the wanted string has ended. Since such a
 * stop makes the parse result an error, success is judged by the found flag alone.
 */
#include "system/xml/propertylist.h"

#include "core/memorystream.h"
#include "system/xml/makers.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace Quelmarsh::Xml
{

namespace
{

constexpr std::streamoff kMaxFileBytes = 1 << 20;

// Depth 1 is <plist>, 2 its <dict>, 3 the dictionary's keys and values.
class StringOfKey final : public Reader::ProcessorAdapter
{
public:
    explicit StringOfKey(Core::StringView key) : key(key) {}

    int32 startElement(Core::StringView name, const Attributes&) override
    {
        ++depth;
        text.clear();
        if (depth == 3)
        {
            // The string must be the very next element after its key. With
            // <key>K</key><integer>1</integer><string>V</string> the integer drops the match, so V
            // is not taken for K's value.
            inValue = keyMatched && name == "string";
            if (!inValue) keyMatched = false;
        }
        return 0;
    }
    int32 endElement(Core::StringView name) override
    {
        if (depth == 3)
        {
            if (inValue)
            {
                value = text;
                found = true;
                return kStop;
            }
            // Compared at the end tag because the key's text may arrive in several pieces.
            keyMatched = name == "key" && text == key;
        }
        --depth;
        return 0;
    }
    int32 characters(Core::StringView piece) override
    {
        if (depth == 3) text += piece;
        return 0;
    }

    Core::String value;
    bool found = false;

private:
    // A view, so the caller's key must outlive this object.
    Core::StringView key;
    Core::String text;
    int32 depth = 0;
    bool keyMatched = false;
    bool inValue = false;
};

bool readFile(const Core::String& file, std::vector<char>& bytes)
{
    // Opened at the end so that tellg gives the size before anything is read.
    std::ifstream stream(file, std::ios::binary | std::ios::ate);
    if (!stream) return false;
    const std::streamoff size = stream.tellg();
    if (size < 0 || size > kMaxFileBytes) return false;
    stream.seekg(0);
    bytes.resize(std::size_t(size));
    return bool(stream.read(bytes.data(), size));
}

} // namespace

bool readPropertyListString(const Core::String& file, Core::StringView key, Core::String& value)
{
    std::vector<char> bytes;
    if (!readFile(file, bytes)) return false;
    IPtr<IParser> parser = makeParser();
    if (!parser) return false;
    StringOfKey processor(key);
    parser->setProcessor(&processor);
    IPtr<IBStream> stream = IPtr<IBStream>::adopt(Core::createReadOnlyStream(bytes.data(), bytes.size()));
    parser->parse(stream, IParser::kFromDocument);
    // The parser does not own the processor, which is destroyed before it, so the pointer is taken
    // back.
    parser->setProcessor(nullptr);
    // On failure the caller's value stays untouched; an empty <string></string> counts as found.
    if (!processor.found) return false;
    value = processor.value;
    return true;
}

} // namespace Quelmarsh::Xml
