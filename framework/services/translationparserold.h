#pragma once

#include "base/fstring.h"

#include <string>
#include <vector>

namespace Quelmarsh
{

class ITranslationReceiver;

// The tolerant scanner of the older translation format, an XML-like tag language:
//   <Translation>
//     <LanguageTable><language key="de">Deutsch</language></LanguageTable>
//     <StringTable><String Key="Save"><de>Sichern</de></String></StringTable>
//   </Translation>
// Processing instructions and comments (each up to 32000 bytes) are skipped; blanks
// and line breaks (LF, CR, CR LF or LF CR, each one line) between tokens too. A
// translation's raw text runs to the next '<' and keeps its leading blanks; it is
// code page 932 under "jp" (its bytes taken as they are) and 1252 under any other
// language, where backslash before '"', '<' or '\' stands for that character and
// backslash-n, backslash-t for a line feed and a tab; keys are code page 0.
//
// Errors stop the scan with a text and an excerpt of the input around the error;
// input that ends inside an element, and a receiver's kStopReading, fail without
// a text.
class TranslationParserOld
{
public:
    // Longest element or attribute name, and longest attribute value, in bytes.
    static constexpr size_t kMaxNameLength = 255;
    static constexpr size_t kMaxAttributeValueLength = 32000;
    static constexpr size_t kMaxSkippedMarkupLength = 32000;
    static constexpr int32 kMaxAttributes = 8;

    TranslationParserOld(ITranslationReceiver* receiver, bool addLanguages, const void* data, int32 size);

    // True when the input was read to its end without error.
    bool parse();

    // The error text, "\n\n", the input from the start of the line two above the
    // error position (further back by whole lines while shorter than 30 bytes, never
    // more than 300 bytes), "  <====== HERE ======  " and up to 200 bytes that
    // follow; empty when the scan ended without error text.
    const String& getErrorMessage() const { return errorMessage; }
    // The line of the scan position, counted from 0.
    int32 getLine() const;
    int32 getKeyCount() const { return keyCount; }
    int32 getAcceptedCount() const { return acceptedCount; }

private:
    struct Attribute
    {
        std::string name;
        std::string value;
    };
    struct Tag
    {
        std::string name;
        std::vector<Attribute> attributes;
        bool isEmpty = false;
    };
    enum class Role
    {
        kContainer,
        kLanguageTable,
        kStringTable,
        kLanguageEntry,
        kStringKey,
        kTranslation,
    };
    struct OpenElement
    {
        std::string name;
        Role role;
        bool wasInLanguageTable;
        bool wasInStringTable;
    };

    // Each answers false after setting the error (or ending without text).
    bool fail(const char8* text);
    bool stopWithoutText();
    bool skipMarkup(const char8* open, const char8* close, const char8* notClosed, const char8* tooLong);
    bool readName(std::string& name);
    bool readAttributes(Tag& tag);
    bool readAttributeValue(std::string& value);
    bool readStartTag(Tag& tag);
    bool readEndTag();
    bool handleStartTag(const Tag& tag);
    bool handleTagInStringTable(const Tag& tag);
    bool handleLanguageEntry(const Tag& tag);
    bool handleTableOrContainer(const Tag& tag);
    bool handleRawText();
    void readRawText(bool withEscapes, std::string& text);
    void open(const Tag& tag, Role role);
    void closeTop();
    // False (ending the scan without text) for kStopReading.
    bool deliver(int32 result);
    void skipBlanks();
    bool atEnd() const { return current >= end; }
    bool startsWith(const char8* text) const;

    ITranslationReceiver* receiver;
    bool addLanguages;
    const char8* start;
    const char8* end;
    const char8* current;
    String errorMessage;
    std::vector<OpenElement> elements;
    std::string language; // the tag of the open translation, or the code of the open language entry
    std::string stringKey;
    bool keyOpen = false;
    bool languageOpen = false;
    bool inLanguageTable = false;
    bool inStringTable = false;
    int32 keyCount = 0;
    int32 acceptedCount = 0;
};

} // namespace Quelmarsh
