#pragma once

#include "framework/streams/xml/xmlhandler.h"

#include <string>

namespace Quelmarsh
{

class ITranslationReceiver;

// Reads the XML form of translation data while an FXmlParser2 drives it:
//   <LanguageTable><language key="de">Deutsch</language></LanguageTable>
//   <StringTable><String Key="Save" Context="..."><de>Sichern</de></String></StringTable>
// Other elements are ignored, so any root may enclose the tables. A "language"
// outside a language table, a "String" outside a string table, a "language"
// without key and an answer kStopReading of the receiver stop the parser (the parse
// then fails). Empty names and texts are not handed on. In keys and texts the
// pairs backslash-n and backslash-t become a line feed and a tab; nothing else is
// unescaped.
class TranslationXmlHandlerNew : public XmlHandler
{
public:
    QM_DECLARE_CM_CLASS(TranslationXmlHandlerNew, XmlHandler)

    enum State : int32
    {
        kOutside = 0,
        kInLanguageTable = 1,
        kInLanguage = 2,
        kInStringTable = 3,
        kInString = 4,
    };

    explicit TranslationXmlHandlerNew(ITranslationReceiver* receiver = nullptr, bool addLanguages = false);

    // A handler with the same receiver and flag, at the start of a document.
    TranslationXmlHandlerNew* clone() const override;

    void startElement(INewXmlParser* parser, const char8* name, const char8** attributes) override;
    void endElement(INewXmlParser* parser, const char8* name) override;
    void characterData(INewXmlParser* parser, const char8* text, int32 length) override;
    void comment(INewXmlParser*, const char8*) override {}

    State getState() const { return state; }

private:
    void stopParser(INewXmlParser* parser);
    void endLanguageChild(INewXmlParser* parser, const char8* name);

    ITranslationReceiver* receiver;
    bool addLanguages;
    bool stopped = false; // expat may still call once after a stop
    State state = kOutside;
    std::string characters; // UTF-8 as read
    std::u16string value;
    std::u16string key;       // the key of the open "String"
    std::string languageCode; // the code of the open "language"
    std::u16string context;
};

} // namespace Quelmarsh
