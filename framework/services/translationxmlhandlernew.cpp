/*
 * Follows the parser's callbacks with a small state machine and hands finished languages and
 * strings to the receiver. Start tags choose the state and store the code, key or context;
 * character data gathers in one buffer; end tags convert that buffer and deliver it. Inside a
 * string the element name itself is the language code, so tag names there are not tested against
 * the table names. Once stopped is set, the three parsing callbacks return at once.
 */
#include "framework/services/translationxmlhandlernew.h"

#include "framework/services/itranslationreceiver.h"
#include "framework/services/translationtext.h"

#include <cstring>

namespace Quelmarsh
{

MetaClass TranslationXmlHandlerNew::metaClassRecord("TranslationXmlHandlerNew", nullptr, nullptr,
                                                    &XmlHandler::metaClassRecord);

namespace
{

// The attributes are a flat list of name and value pointers ended by a null name, hence the step
// of two. The result points into that list, and null means the attribute is absent.
const char8* attributeValue(const char8** attributes, const char8* name)
{
    for (const char8** pair = attributes; pair && pair[0]; pair += 2)
        if (std::strcmp(pair[0], name) == 0) return pair[1];
    return nullptr;
}

bool isNamed(const char8* name, const char8* expected)
{
    return std::strcmp(name, expected) == 0;
}

} // namespace

TranslationXmlHandlerNew::TranslationXmlHandlerNew(ITranslationReceiver* receiver, bool addLanguages)
    : receiver(receiver), addLanguages(addLanguages)
{
}

TranslationXmlHandlerNew* TranslationXmlHandlerNew::clone() const
{
    return new TranslationXmlHandlerNew(receiver, addLanguages);
}

void TranslationXmlHandlerNew::stopParser(INewXmlParser* parser)
{
    // The flag is set even without a parser, so later callbacks do nothing either way.
    stopped = true;
    if (parser) parser->stop();
}

void TranslationXmlHandlerNew::startElement(INewXmlParser* parser, const char8* name,
                                            const char8** attributes)
{
    if (stopped) return;
    if (state == kInString)
    {
        // Drops what was gathered before the child's tag, such as the line break and indent after
        // the opening "String", so that only the child's own text reaches its end tag.
        characters.clear(); // a language child of "String"
        return;
    }
    if (isNamed(name, "LanguageTable"))
    {
        state = kInLanguageTable;
    }
    else if (isNamed(name, "language"))
    {
        if (state != kInLanguageTable) return stopParser(parser);
        const char8* code = attributeValue(attributes, "key");
        // Copied, because the code is needed again at the end tag, after this call has returned.
        languageCode = code ? code : "";
        state = kInLanguage;
        if (!code) stopParser(parser);
    }
    else if (isNamed(name, "StringTable"))
    {
        state = kInStringTable;
    }
    else if (isNamed(name, "String"))
    {
        if (state != kInStringTable) return stopParser(parser);
        const char8* contextText = attributeValue(attributes, "Context");
        context = TranslationText::fromUtf8(contextText ? contextText : "");
        const char8* keyText = attributeValue(attributes, "Key");
        key = TranslationText::fromUtf8(keyText ? keyText : "");
        TranslationText::unescapeLineBreaksAndTabs(key);
        state = kInString;
    }
}

void TranslationXmlHandlerNew::characterData(INewXmlParser*, const char8* text, int32 length)
{
    if (stopped || length <= 0) return;
    // Appended, not assigned: the parser may hand over one text in several pieces. Conversion
    // waits for the end tag.
    if (state == kInLanguage || state == kInString) characters.append(text, static_cast<size_t>(length));
}

void TranslationXmlHandlerNew::endElement(INewXmlParser* parser, const char8* name)
{
    if (stopped) return;
    // Tested before the switch, because kInString holds both for "String" itself and for its
    // language children. Only this end tag leaves that state; a child's end tag delivers its text
    // and stays in it, so one key can carry many languages.
    if (isNamed(name, "String"))
    {
        state = kInStringTable;
        return;
    }
    value = TranslationText::fromUtf8(characters);
    switch (state)
    {
    case kInLanguage:
        if (!isNamed(name, "language"))
        {
            stopParser(parser);
            break;
        }
        if (receiver && addLanguages && !languageCode.empty() && !value.empty())
            if (receiver->addLanguage(languageCode.c_str(), value.c_str()) ==
                ITranslationReceiver::kStopReading)
                stopParser(parser);
        state = kInLanguageTable;
        break;
    case kInString:
        endLanguageChild(parser, name);
        break;
    case kInLanguageTable:
    case kInStringTable:
        state = kOutside;
        break;
    case kOutside:
        break;
    }
    characters.clear();
    value.clear();
}

void TranslationXmlHandlerNew::endLanguageChild(INewXmlParser* parser, const char8* name)
{
    // The empty test comes first, so an element such as <de></de> leaves no entry that would hide
    // another text.
    if (!receiver || key.empty() || value.empty()) return;
    TranslationText::unescapeLineBreaksAndTabs(value);
    if (receiver->addStringInContext(key.c_str(), context.c_str(), name, value.c_str()) ==
        ITranslationReceiver::kStopReading)
        stopParser(parser);
}

} // namespace Quelmarsh
