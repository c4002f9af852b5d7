/*
 * Turns a patch document into calls on the caller's handlers. process makes a thrown Error into a
 * failed result; run checks the header and then works block by block. SectionSource holds one
 * section read ahead: a loop acts on the held section, reads the next and leaves when the name is
 * another, so the following step starts with that section. Group entries go straight to their
 * handler, filter entries are pushed onto the block's stack, and updates are handed on with the
 * filter that stack gives.
 */
#include "media/content/documents/mediapatchprocessor.h"

#include "base/codepage.h"
#include "base/fvariant.h"
#include "media/content/documents/mediametaconfigparser.h"
#include "media/content/documents/utf8bytes.h"
#include "media/model/io/ifilter.h"
#include "media/model/server/irpnfilterstack.h"

#include <span>

namespace Quelmarsh::QmMedia
{

namespace
{

using MediaMetaConfig::PairMap;
using MediaMetaConfig::Section;

constexpr const char8* kDocType = "Quelmarsh MediaPatch";
constexpr const char8* kEncoding = "utf-8";

struct CodeWord
{
    const char8* word;
    int32 code;
};

// The codes go to pushCondition as they stand, so a word must keep its number; the order of the
// rows carries no meaning.
constexpr CodeWord kConditionWords[] = {
    {"Equals", 0},   {"Greater", 1},        {"Smaller", 2}, {"GreaterOrEqual", 3}, {"SmallerOrEqual", 4},
    {"Contains", 5}, {"DoesNotContain", 6}, {"IsEmpty", 7}, {"StartsWith", 8},     {"EndsWith", 9},
};

constexpr CodeWord kOperatorWords[] = {{"And", 0}, {"Or", 1}, {"Not", 2}};

// The code of a word, case-sensitive; -1 for a word not in the table.
int32 codeOf(std::span<const CodeWord> table, const Core::String& word)
{
    for (const CodeWord& entry : table)
        if (word == entry.word) return entry.code;
    return -1;
}

[[noreturn]] void fail(Core::String message)
{
    throw MediaPatchProcessor::Error(std::move(message));
}

// The parser's steps as the run needs them: it remembers whether any section has
// been read, for the closing message.
class SectionSource
{
public:
    explicit SectionSource(MediaMetaConfigParser& parser) : parser(parser) {}

    // After a failed read the section keeps the last one read.
    void readNext()
    {
        parser.readSection(section);
        if (!parser.isFailed()) anyRead = true;
    }
    bool isFailed() const { return parser.isFailed(); }
    bool is(const char8* name) const { return section.name == name; }
    bool hasEnded() const { return parser.getCurrent() == 0; }
    void skipLineEnds() { parser.skipLineEnds(); }
    PairMap entries() const { return MediaMetaConfig::pairMap(section.entries); }
    const Core::String& name() const { return section.name; }
    bool hasReadAny() const { return anyRead; }

private:
    MediaMetaConfigParser& parser;
    Section section;
    bool anyRead = false;
};

} // namespace

MediaPatchProcessor::MediaPatchProcessor(std::shared_ptr<const Context> context, bool rawText)
    : context(std::move(context)), rawText(rawText)
{
}

MediaPatchProcessor::Result MediaPatchProcessor::process(MediaMetaConfigParser& parser)
{
    try
    {
        run(parser);
    }
    catch (const Error& error)
    {
        return {error.getMessage(), false};
    }
    return {{}, true};
}

void MediaPatchProcessor::checkHeader(MediaMetaConfigParser& parser)
{
    MediaMetaConfig::Header header;
    if (parser.readHeader(header).isFailed()) fail("Document header could not be read.");
    if (header.docType != kDocType)
        fail(Core::String("Expected DocType '") + kDocType + "', but was: " + header.docType);
    if (header.encoding != kEncoding) fail("Unsupported encoding: " + header.encoding);
}

IPtr<IRpnFilterStack> MediaPatchProcessor::newFilterStack() const
{
    IPtr<IRpnFilterStack> stack;
    // The factory is tested first because calling an empty std::function throws
    // std::bad_function_call, which process does not turn into a result.
    if (context->filterStackFactory) stack = context->filterStackFactory();
    if (!stack) fail("FilterStack could not be instantiated.");
    return stack;
}

void MediaPatchProcessor::run(MediaMetaConfigParser& parser)
{
    checkHeader(parser);
    SectionSource source(parser);
    source.readNext();
    for (bool ended = false; !ended && !source.isFailed();)
    {
        // A new stack for each pass keeps the conditions of one block out of the next block's
        // filter.
        const IPtr<IRpnFilterStack> stack = newFilterStack();

        for (; source.is("Group") && !source.isFailed(); source.readNext())
            context->groupHandler(source.entries());

        if (!source.is("Filter")) fail("Filter entry expected, but was: " + source.name());
        for (; source.is("Filter") && !source.isFailed(); source.readNext())
            addFilterEntry(*stack, source.entries());

        if (!source.is("Update")) fail("Update entry expected, but was: " + source.name());
        while (source.is("Update"))
        {
            const IPtr<IFilter> filter(stack->getFilter());
            if (!filter) fail("Filter could not be created.");
            context->updateHandler(filter.get(), source.entries());
            // Empty lines after the last update are passed here, so that the end of the input is
            // seen and no further section is asked for.
            source.skipLineEnds();
            if (source.hasEnded()) break;
            source.readNext();
            if (source.isFailed()) break;
        }
        // A section read last, after the updates, starts no block when nothing follows.
        ended = source.hasEnded();
    }

    // A failed first read or a failed read after an update arrives here. One after a group or
    // filter has already thrown above, because the section keeps its old name, which is not the
    // one expected there.
    if (source.isFailed() || !source.hasEnded())
    {
        Core::String message = "Parsing failed.";
        if (source.hasReadAny()) message += " Last parsed entry name: " + source.name();
        fail(std::move(message));
    }
}

void MediaPatchProcessor::addFilterEntry(IRpnFilterStack& stack, const PairMap& entries) const
{
    const auto operatorEntry = entries.find("Operator");
    if (operatorEntry == entries.end())
    {
        // All three lookups come before the condition word is judged, so a missing entry throws
        // std::out_of_range even when the word is unknown too.
        const String& key = entries.at("Key");
        const Core::String condition = utf8Bytes(entries.at("Condition"));
        String value(entries.at("Value"));
        const int32 conditionIndex = codeOf(kConditionWords, condition);
        if (conditionIndex < 0) fail("Invalid condition: " + condition);
        // With Condition = 'Greater' and Value = '120' the stack gets code 1 and the text 120, in
        // UTF-16 unless rawText is set.
        if (!rawText) value.toWideString(kCP_Utf8);
        FVariant variant;
        value.toVariant(variant);
        stack.pushCondition(utf8Bytes(key).c_str(), conditionIndex, variant);
        return;
    }
    // Other entries of an operator section are not looked at. In postfix order, two condition
    // sections followed by Operator = 'And' push two conditions and then code 0.
    const Core::String word = utf8Bytes(operatorEntry->second);
    const int32 operatorCode = codeOf(kOperatorWords, word);
    if (operatorCode < 0) fail("Invalid operator: " + word);
    stack.pushOperator(operatorCode);
}

} // namespace Quelmarsh::QmMedia
