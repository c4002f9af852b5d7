#pragma once

#include "cm/cmobject.h"
#include "framework/streams/xml/inewxmlparser.h"

#include <string>

struct XML_ParserStruct;

namespace Quelmarsh
{

// The framework's second XML reader: a thin object around an expat parser that reads
// a plug-in byte stream in blocks of kBlockSize straight into expat's buffer and tells
// a handler about elements, character data and comments. Without handler a document
// is read without calls. Bytes after the document element are no error: the stream is
// left at them, so documents that follow each other in one stream are read one by
// one. A clone is a fresh parser for the same handler and encoding. One thread at a time.
class FXmlParser2 : public CmObject, public INewXmlParser
{
public:
    QM_DECLARE_CM_CLASS(FXmlParser2, CmObject)

    static constexpr int32 kBlockSize = 32768;
    // Expat's codes of the errors the parser treats specially.
    static constexpr int32 kJunkAfterDocumentElement = 9;
    static constexpr int32 kAborted = 35;

    // Holds a reference on the handler; a null encoding lets the document say.
    explicit FXmlParser2(INewXmlHandler* handler = nullptr, const char8* encoding = nullptr);
    ~FXmlParser2() override;

    // A new parser without handler: its INewXmlParser part.
    static FUnknown* createInstance();

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    FXmlParser2* clone() const override;

    void setHandler(INewXmlHandler* handler) override;
    bool parse(IBStream* stream) override;
    int32 stop() override;
    bool suspend() override;
    bool resume(IBStream* stream) override;
    bool reset(const char8* encoding) override;
    bool setEncoding(const char8* encoding) override;
    bool reportError(IStringResult* result) override;

    // Expat's line, one less after an abort.
    int64 currentLine() const;

    INewXmlHandler* getHandler() const { return handler; }

private:
    void installCallbacks();
    // Forwards to the handler with this object as the parser.
    static void onStartElement(void* data, const char8* name, const char8** attributes);
    static void onEndElement(void* data, const char8* name);
    static void onCharacterData(void* data, const char8* text, int length);
    static void onComment(void* data, const char8* text);

    XML_ParserStruct* expat = nullptr;
    INewXmlHandler* handler = nullptr;
    std::string encoding; // what the parser was made or last reset for; empty: the document's
    bool hasEncoding = false;
};

} // namespace Quelmarsh
