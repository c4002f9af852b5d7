#pragma once

#include "base/fstring.h"
#include "cm/cmarray.h"
#include "cm/cmbuffer.h"
#include "cm/cmstack.h"
#include "framework/streams/xml/fxmlattribute.h"
#include "framework/streams/xml/xmlreferencetable.h"

namespace Quelmarsh
{

class FStream;

// The framework's own XML reader: small, tolerant, 8-bit. It reads a stream byte by
// byte through a read buffer, keeps the names of the open elements, and reports start
// tags, end tags, character data and comments to hooks that subclasses override.
// No DTD, no namespaces; references are decoded in attribute values only, from a
// fixed table (Mac Roman codes unless kIsoReferences); tokens are limited to 4096
// bytes, attribute names to 47 and values to 2047.
//
// Character data is what the document holds, byte for byte: while an element is
// open, a run of text goes on through child markup until the innermost element's own
// end tag, so "<a>x<b>y</b>z</a>" reports one run "x<b>y</b>z". A NUL byte ends the
// input. Reaching the end between tokens is no error, even with elements open.
// One thread at a time; hooks may call parseNextElement again to read a sub-tree.
class FXmlParser
{
public:
    enum Options : uint32
    {
        kReadComments = 0x01,       // comments go to the comment hook, else they are skipped
        kBackslashQuotes = 0x02,    // a quote after a backslash does not end a value
        kFlatComments = 0x04,       // with kReadComments: "<!--" inside a comment does not nest
        kKeepBlanks = 0x08,         // spaces and tabs between markup start character data
        kStopAtRootEnd = 0x10,      // parseNextElement returns when the root element closes
        kWidenDecodedValues = 0x20, // a value whose references gave a byte >= 0x80 becomes UTF-16
        kIsoReferences = 0x40,      // named references give ISO 8859-1 codes
    };

    enum ErrorCode : uint32
    {
        kNoError = 0,
        kMalformed = 1,
        kRefused = 2, // a hook said no
        kUnexpectedEnd = 3,
        kMissingAttributes = 4, // for subclasses
        kUnexpectedTag = 5,     // for subclasses
    };

    // Receives the report of each error, when reports are on.
    using ErrorHook = void (*)(const String& report);

    static constexpr uint32 kReadBufferSize = 2048;
    static constexpr int32 kTokenSize = 4096;
    static constexpr int32 kMaxNameLength = 47;
    static constexpr int32 kMaxValueLength = 2047;
    static constexpr int32 kCommentPieceSize = 4094;
    static constexpr uint32 kUtf8CodePage = 65001;

    // Holds a reference on the stream (which may be null). Unbuffered, the parser reads
    // the stream one byte at a time and never ahead of what it has consumed.
    explicit FXmlParser(FStream* stream, bool buffered = true);
    virtual ~FXmlParser();
    FXmlParser(const FXmlParser&) = delete;
    FXmlParser& operator=(const FXmlParser&) = delete;

    void setStream(FStream* stream);
    FStream* getStream() const { return stream; }

    // Reads tokens until the input ends, an error is set, the stop flag is set, or the
    // element that was open at the call closes (kStopAtRootEnd: the root). True when no
    // error code is set at the end.
    bool parseNextElement(void* userData);
    // Reads on to the end of the open element without calling endElement or characters.
    bool skipElement();

    // The innermost open element's name; empty with none open.
    const String& getCurrentTag() const;
    uint32 getErrorCode() const { return errorCode; }
    // The message of the error code; empty without one.
    const char16* getErrorText() const;
    // "Line n", counting from 1.
    String getLineText() const;
    uint32 getLineCount() const { return lineCount; }
    // The stream offset of the next byte the parser will consume.
    int64 getPosition() const;

    uint32 getOptions() const { return options; }
    void setOptions(uint32 flags) { options = flags; }
    // 65001 once a declaration said encoding="utf-8", else 0.
    uint32 getCodePage() const { return codePage; }
    void setStopFlag(bool stop) { stopFlag = stop; }
    void setReportErrors(bool report) { reportFlag = report; }

    // Process-wide; none by default.
    static void setErrorHook(ErrorHook hook);

    // Replaces each reference of the text (terminated, changed in place) that decodes
    // to a byte by that byte; others stay as written. Tells through producedHighByte
    // whether a byte of 0x80 or above was made. Decoding cannot fail: answers true.
    static bool decodeReferences(char8* text, XmlReferenceColumn column, bool* producedHighByte = nullptr);

protected:
    // name without "<"; attributes a list of FXmlAttribute that the parser reuses after
    // the call (copy what you keep); isEmpty for a tag closed by "/>". False: error 2.
    virtual bool startElement(const char8* name, CmArray& attributes, bool isEmpty, void* userData) = 0;
    // False: error 2.
    virtual bool endElement(const char8* name, void* userData);
    // One run of character data comes in pieces; a call with length 0 ends the run.
    virtual void characters(const char8* text, int32 length, void* userData);
    // The text of a comment in pieces; the last one with final set.
    virtual void comment(const char8* text, void* userData, bool final);

    // Sets the code (kNoError clears it) and reports it with the token at hand.
    void setError(uint32 code, const char8* token = "");
    void setErrorCode(uint32 code) { errorCode = code; }

private:
    enum class Token
    {
        endOfInput,
        error,
        blanks,
        lineEnd,
        emptyTagClose,
        tagClose,
        declarationClose,
        attribute,
        commentStart,
        cdataStart,
        docTypeStart,
        endTag,
        declarationStart,
        startTagName,
        text,
    };
    class TokenText;
    class LineCounter;

    // Byte reading; 0 is the end of the input and is never consumed.
    uint8 nextChar();
    uint8 peekChar();
    void unreadChar();
    void unreadChars(int32 count);
    bool refill();
    static bool isMarkupAfterLess(uint8 next);

    Token nextToken(char8* token, int32& length, bool tagMode);
    Token nextTagToken(uint8 first, TokenText& text);
    Token nextMarkupToken(TokenText& text);
    Token nextTextToken(uint8 first, TokenText& text);
    // After a '<' inside text: true when the innermost element's end tag follows.
    bool endsText();

    void parseStartTag(const char8* name, void* userData);
    bool parseAttribute(const char8* token, int32 length, CmArray& attributes);
    FXmlAttribute* takeAttribute();
    void poolAttributes(CmArray& attributes);
    void parseEndTag(const char8* token, void* userData);
    void parseText(const char8* piece, int32 length, void* userData);
    void parseDeclaration(const char8* target);
    // Reads to the end of a comment, handing its text to the hook when deliver is set.
    void readComment(void* userData, bool deliver);
    void skipCData();
    void skipDocType();
    void reportError(const char8* token);

    FStream* stream = nullptr;
    uint32 lineCount = 0;
    bool skipMode = false;
    bool stopFlag = false;
    uint32 readIndex = 0;
    uint8 pendingByte = 0;
    bool hasPendingByte = false;
    uint32 errorCode = kNoError;
    CmBuffer readBuffer;
    CmStack elementStack;
    CmArray attributePool;
    uint32 options = 0;
    uint32 codePage = 0;
    bool reportFlag = true;
};

} // namespace Quelmarsh
