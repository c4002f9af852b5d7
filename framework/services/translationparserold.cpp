/*
 * Scans the older tag format in one pass, moving current from start to end over bytes it does not
 * own. parse() picks a reader by the characters at '<'; start tags go through readStartTag() to
 * the handlers, which push onto elements with open(), and end tags pop with closeTop(). The table
 * flags, the open key and the open language decide what may come next, and handleRawText() uses
 * them to send languages and strings to the receiver. A step that fails sets the message with
 * fail() or empties it with stopWithoutText(), and its callers just pass false on.
 */
#include "framework/services/translationparserold.h"

#include "base/codepage.h"
#include "framework/services/itranslationreceiver.h"
#include "framework/services/translationtext.h"

#include <algorithm>
#include <cstring>

namespace Quelmarsh
{

namespace
{

// The scanner's error texts are the system's own, spelling included ("int32" where
// "long" was meant): translators know them, so they stay as they are.
constexpr const char8* kNotSupportedBang = "Non supported '<!' tag";
constexpr const char8* kCommentNotClosed = "Non closed comment";
constexpr const char8* kCommentTooLong = "Too int32 comment";
constexpr const char8* kInstructionNotClosed = "Non closed processing instruction ( '<? ... ?>')";
constexpr const char8* kInstructionTooLong = "Too int32 processing instruction";
constexpr const char8* kUnexpectedEndTag = "Non expected end tag";
constexpr const char8* kTooManyAttributes = "Too many attribute/value pairs";
constexpr const char8* kBadAttribute = "Attribute field not valid";
constexpr const char8* kBadAttributeValue = "Attribute value invalid (or too int32)";
constexpr const char8* kIllegalName = "Name is not legal";
constexpr const char8* kNameTooLong = "Name too int32";

constexpr const char8* kNoAttributesHere = "This tag doesn't support attributes (or unknown tag)!";
constexpr const char8* kTagNotSupportedHere = "This tag is not supported in that context!";
constexpr const char8* kLanguageNeedsOnePair = "The language tag requires a single key/value pair!";
constexpr const char8* kLanguageAttributeName = "This tag doesnt support this attribute name!";
constexpr const char8* kKeyAlreadySet = "The string key is already set!";
constexpr const char8* kStringNeedsOneKey = "The string tag requires a single 'key' attribute with value!";
constexpr const char8* kStringAttributeName = "The string tag doesn't support this attribute name!";
constexpr const char8* kKeyFirst = "You must set the string key first!";
constexpr const char8* kNoPairsHere = "Attribute/value pairs are not supported in that context!";
constexpr const char8* kTranslationOpen = "You haven't finished the previous translation!";
constexpr const char8* kNoLanguageCode = "The language code is not set! Can't read a language name yet!";
constexpr const char8* kKeyNotSet = "The key is not set!";
constexpr const char8* kLanguageNotSet = "The language is not set!";
constexpr const char8* kNoRawTextHere = "The context is not valid for raw text yet!";

constexpr const char8* kMarker = "  <====== HERE ======  ";
// The part shown before the marker grows back line by line to at least 30 characters, where the
// input has them, and is cut to its last 300; up to 200 follow the marker.
constexpr int64 kMinExcerpt = 30;
constexpr int64 kMaxExcerpt = 300;
constexpr int64 kMaxFollowing = 200;

bool isBreak(char8 c)
{
    return c == '\n' || c == '\r';
}

bool isBlank(char8 c)
{
    return c == ' ' || c == '\t' || isBreak(c);
}

bool isAsciiLetterOrDigit(char8 c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isNameStart(char8 c)
{
    return isAsciiLetterOrDigit(c) || c == '_' || c == ':';
}

bool isNameChar(char8 c)
{
    return isNameStart(c) || c == '.' || c == '-';
}

// The character at p, p moved past it; a backslash before '"', '<' or '\\' gives
// that character, before 'n' or 't' a line feed or a tab, before anything else itself.
char8 takeEscaped(const char8*& p, const char8* end)
{
    // Needs p before end, as it reads first. A backslash as the last byte stands for itself;
    // before 'q', say, it is returned alone and 'q' comes with the next call.
    const char8 c = *p++;
    if (c != '\\' || p == end) return c;
    switch (*p)
    {
    case '"':
    case '<':
    case '\\':
        return *p++;
    case 'n':
        ++p;
        return '\n';
    case 't':
        ++p;
        return '\t';
    default:
        return c;
    }
}

} // namespace

// Null data or a size of zero or less makes an empty range, which parse() reads with success. The
// bytes are borrowed and must stay valid while the parser is used.
TranslationParserOld::TranslationParserOld(ITranslationReceiver* receiver, bool addLanguages,
                                           const void* data, int32 size)
    : receiver(receiver), addLanguages(addLanguages), start(static_cast<const char8*>(data)),
      end(start + (data && size > 0 ? size : 0)), current(start)
{
}

bool TranslationParserOld::parse()
{
    // Each round either moves current forward or fails, so the loop ends. The comment opening is
    // tested before the bare "<!", which would match it too.
    for (;;)
    {
        skipBlanks();
        if (atEnd()) break;
        bool ok = true;
        if (*current != '<')
            ok = handleRawText();
        else if (startsWith("<?"))
            ok = skipMarkup("<?", "?>", kInstructionNotClosed, kInstructionTooLong);
        else if (startsWith("<!--"))
            ok = skipMarkup("<!--", "-->", kCommentNotClosed, kCommentTooLong);
        else if (startsWith("<!"))
            ok = fail(kNotSupportedBang);
        else if (startsWith("</"))
            ok = readEndTag();
        else
        {
            Tag tag;
            ok = readStartTag(tag) && handleStartTag(tag);
        }
        if (!ok) return false;
    }
    // Input that ends while an element is still open fails, but with an empty message.
    return elements.empty() ? true : stopWithoutText();
}

int32 TranslationParserOld::getLine() const
{
    // Zero-based: with CR LF breaks, a line "a", an empty line and a line "b" give 2 when the scan
    // stops at "b".
    int32 line = 0;
    const char8* limit = std::min(current, end);
    for (const char8* p = start; p < limit; ++p)
    {
        if (!isBreak(*p)) continue;
        // LF CR and CR LF are one break.
        if (p + 1 < limit && isBreak(p[1]) && p[1] != *p) ++p;
        ++line;
    }
    return line;
}

bool TranslationParserOld::startsWith(const char8* text) const
{
    const size_t length = std::strlen(text);
    return static_cast<size_t>(end - current) >= length && std::memcmp(current, text, length) == 0;
}

void TranslationParserOld::skipBlanks()
{
    while (!atEnd() && isBlank(*current))
        ++current;
}

bool TranslationParserOld::fail(const char8* text)
{
    // The marker goes where current stands, so callers leave current on the spot to be shown
    // before they fail.
    const char8* position = std::min(current, end);
    auto lineStart = [this](const char8* p)
    {
        while (p > start && !isBreak(p[-1]))
            --p;
        return p;
    };
    // Needs p to be a line start beyond start, which both loops below test; CR LF is stepped over
    // as one break.
    auto previousLineStart = [this, &lineStart](const char8* p)
    {
        --p; // onto the break that ends the line above
        if (p > start && isBreak(p[-1]) && p[-1] != *p) --p;
        return lineStart(p);
    };
    const char8* from = lineStart(position);
    for (int lines = 0; lines < 2 && from > start; ++lines)
        from = previousLineStart(from);
    // With lines of five characters and an LF, an error three characters into a line has 15
    // characters after the two lines above, then 21, 27 and 33, and stops there.
    while (position - from < kMinExcerpt && from > start)
        from = previousLineStart(from);
    if (position - from > kMaxExcerpt) from = position - kMaxExcerpt;

    std::string message(text);
    message += "\n\n";
    message.append(from, position);
    message += kMarker;
    message.append(position, std::min<int64>(end - position, kMaxFollowing));
    // The message is a terminated text: a NUL in the input must not cut it short.
    std::replace(message.begin(), message.end(), '\0', '?');
    errorMessage.assign(message.c_str());
    return false;
}

bool TranslationParserOld::stopWithoutText()
{
    // Clears the message, so the caller gets false with no text. This serves input that ends too
    // early and a receiver that asked to stop.
    errorMessage = String();
    return false;
}

bool TranslationParserOld::skipMarkup(const char8* openText, const char8* closeText, const char8* notClosed,
                                      const char8* tooLong)
{
    // The search starts behind the opening, so its own characters cannot be taken for part of the
    // close.
    const char8* content = current + std::strlen(openText);
    const size_t closeLength = std::strlen(closeText);
    const char8* found = std::search(content, end, closeText, closeText + closeLength);
    // Both failures leave current on the opening '<', which is where the message and getLine()
    // then point.
    if (found == end) return fail(notClosed);
    if (static_cast<size_t>(found - content) > kMaxSkippedMarkupLength) return fail(tooLong);
    current = found + closeLength;
    return true;
}

bool TranslationParserOld::readName(std::string& name)
{
    if (atEnd()) return stopWithoutText();
    if (!isNameStart(*current)) return fail(kIllegalName);
    const char8* first = current;
    while (!atEnd() && isNameChar(*current))
        ++current;
    if (static_cast<size_t>(current - first) > kMaxNameLength) return fail(kNameTooLong);
    name.assign(first, current);
    return true;
}

bool TranslationParserOld::readAttributeValue(std::string& value)
{
    // An escaped quotation mark is consumed as a pair by takeEscaped(), so it does not end the
    // value.
    while (!atEnd() && *current != '"')
    {
        // The limit counts decoded characters: a backslash with 'n' takes one place. A value of
        // exactly the limit passes if the quotation mark comes next.
        if (value.size() == kMaxAttributeValueLength) return fail(kBadAttributeValue);
        value.push_back(takeEscaped(current, end));
    }
    if (atEnd()) return fail(kBadAttributeValue);
    ++current; // the closing quotation mark
    return true;
}

bool TranslationParserOld::readAttributes(Tag& tag)
{
    for (;;)
    {
        skipBlanks();
        if (atEnd()) return stopWithoutText();
        if (*current == '>')
        {
            ++current;
            return true;
        }
        if (*current == '/')
        {
            ++current;
            if (atEnd()) return stopWithoutText();
            if (*current != '>') return fail(kBadAttribute);
            ++current;
            tag.isEmpty = true;
            return true;
        }
        if (tag.attributes.size() == kMaxAttributes) return fail(kTooManyAttributes);
        Attribute attribute;
        if (!readName(attribute.name)) return false;
        skipBlanks();
        if (atEnd()) return stopWithoutText();
        if (*current != '=') return fail(kBadAttribute);
        ++current;
        skipBlanks();
        if (atEnd()) return stopWithoutText();
        if (*current != '"') return fail(kBadAttribute);
        ++current;
        if (!readAttributeValue(attribute.value)) return false;
        tag.attributes.push_back(std::move(attribute));
    }
}

bool TranslationParserOld::readStartTag(Tag& tag)
{
    ++current; // '<'
    return readName(tag.name) && readAttributes(tag);
}

bool TranslationParserOld::readEndTag()
{
    current += 2; // "</"
    std::string name;
    if (!readName(name)) return false;
    skipBlanks();
    if (atEnd()) return stopWithoutText();
    // Elements close in the reverse order of opening and with the same spelling, case included.
    // The empty test must come before back().
    if (*current != '>' || elements.empty() || elements.back().name != name) return fail(kUnexpectedEndTag);
    ++current;
    closeTop();
    return true;
}

bool TranslationParserOld::handleStartTag(const Tag& tag)
{
    // The string table comes first because in it a tag name other than "String" is a language
    // code; even "StringTable" would be read as one while a key is open.
    if (inStringTable) return handleTagInStringTable(tag);
    if (inLanguageTable && tag.name == "language") return handleLanguageEntry(tag);
    return handleTableOrContainer(tag);
}

bool TranslationParserOld::handleTableOrContainer(const Tag& tag)
{
    if (!tag.attributes.empty()) return fail(kNoAttributesHere);
    if (tag.name == "LanguageTable")
        open(tag, Role::kLanguageTable);
    else if (tag.name == "StringTable")
        open(tag, Role::kStringTable);
    else if (tag.name == "Translation")
        open(tag, Role::kContainer);
    else
        return fail(kTagNotSupportedHere);
    return true;
}

bool TranslationParserOld::handleLanguageEntry(const Tag& tag)
{
    if (tag.attributes.size() != 1) return fail(kLanguageNeedsOnePair);
    if (tag.attributes[0].name != "key") return fail(kLanguageAttributeName);
    // Set before open(), which for an empty tag closes the entry at once and clears the language
    // again.
    language = tag.attributes[0].value;
    open(tag, Role::kLanguageEntry);
    return true;
}

bool TranslationParserOld::handleTagInStringTable(const Tag& tag)
{
    if (tag.name == "String")
    {
        if (keyOpen) return fail(kKeyAlreadySet);
        if (tag.attributes.size() != 1) return fail(kStringNeedsOneKey);
        if (tag.attributes[0].name != "Key") return fail(kStringAttributeName);
        stringKey = tag.attributes[0].value;
        // Must be set before open(): an empty String tag is closed in there, and setting the flag
        // afterwards would leave the key open and make the next String fail.
        keyOpen = true;
        ++keyCount;
        open(tag, Role::kStringKey);
        return true;
    }
    if (!keyOpen) return fail(kKeyFirst);
    if (!tag.attributes.empty()) return fail(kNoPairsHere);
    if (languageOpen) return fail(kTranslationOpen);
    language = tag.name;
    languageOpen = true;
    // For an empty tag languageOpen is already false again after this, so no text is read and
    // nothing goes to the receiver.
    open(tag, Role::kTranslation);
    // Leading blanks belong to the translation, so its text is read right here.
    return !languageOpen || atEnd() || *current == '<' || handleRawText();
}

bool TranslationParserOld::handleRawText()
{
    // Escapes are off for Japanese because the second byte of a Shift-JIS character can equal a
    // backslash (0x5C). It cannot equal '<' (0x3C), so '<' still ends the text.
    const bool japanese = TranslationText::isJapanese(language);
    std::string text;
    if (!elements.empty() && elements.back().role == Role::kLanguageEntry)
    {
        // The text is read even when it goes nowhere; otherwise current would stay put and parse()
        // would meet the same byte forever.
        readRawText(!japanese, text);
        if (!receiver || !addLanguages) return true;
        const std::u16string name = TranslationText::fromCodePage(text, japanese ? kCP_Default : kCP_ANSI);
        return deliver(receiver->addLanguage(language.c_str(), name.c_str()));
    }
    if (inLanguageTable) return fail(kNoLanguageCode);
    if (!inStringTable) return fail(kNoRawTextHere);
    if (!keyOpen) return fail(kKeyNotSet);
    if (!languageOpen) return fail(kLanguageNotSet);
    // A comment inside a translation splits its text, and the pieces come here one by one, so the
    // receiver can get several calls for one key and language.
    readRawText(!japanese, text);
    if (!receiver) return true;
    const std::u16string key = TranslationText::fromCodePage(stringKey, kCP_Default);
    const std::u16string translation =
        TranslationText::fromCodePage(text, japanese ? kCP_ShiftJIS : kCP_ANSI);
    const int32 result = receiver->addString(key.c_str(), language.c_str(), translation.c_str());
    if (result == ITranslationReceiver::kAccepted) ++acceptedCount;
    return deliver(result);
}

void TranslationParserOld::readRawText(bool withEscapes, std::string& text)
{
    while (!atEnd() && *current != '<')
        text.push_back(withEscapes ? takeEscaped(current, end) : *current++);
}

bool TranslationParserOld::deliver(int32 result)
{
    return result == ITranslationReceiver::kStopReading ? stopWithoutText() : true;
}

void TranslationParserOld::open(const Tag& tag, Role role)
{
    // Saves the table flags as they were before this tag, so that closeTop() can put them back:
    // after a StringTable inside a LanguageTable, the LanguageTable is in force again. A container
    // leaves both flags alone.
    elements.push_back({tag.name, role, inLanguageTable, inStringTable});
    if (role == Role::kLanguageTable || role == Role::kStringTable)
    {
        inLanguageTable = role == Role::kLanguageTable;
        inStringTable = role == Role::kStringTable;
    }
    if (tag.isEmpty) closeTop();
}

void TranslationParserOld::closeTop()
{
    // A copy, since pop_back() destroys the element. One must be open: open() has just pushed it,
    // and readEndTag() has checked.
    const OpenElement element = elements.back();
    elements.pop_back();
    inLanguageTable = element.wasInLanguageTable;
    inStringTable = element.wasInStringTable;
    if (element.role == Role::kStringKey)
    {
        keyOpen = false;
        stringKey.clear();
    }
    else if (element.role == Role::kTranslation)
    {
        languageOpen = false;
        language.clear();
    }
    else if (element.role == Role::kLanguageEntry)
    {
        language.clear();
    }
}

} // namespace Quelmarsh
