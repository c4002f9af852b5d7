#pragma once

#include "framework/filesystem/paths/fpath.h"

namespace Quelmarsh
{

class FStream;
class FUrl;
class FUrlHandler;

// Makes the handler of a URL (a new reference), or null.
using UrlHandlerFactory = FUrlHandler* (*)(FUrl* url);

// A path that names a resource by URL: protocol, host, port, file part (kept
// percent-escaped), user and password. The path parts (folder, name, kind) are
// derived from the URL parts, so URLs sort, hash and walk like other paths: the
// folder is "protocol://authority" and the leading directories of the file part,
// without a closing '/'; the name is the last component; the kind is a folder when
// the file part ends with '/' (or, outside "file", is empty).
//
// The password is kept in memory only: neither the text form nor either stored form
// carries it. A URL owns at most one handler, made on demand by the first registered
// protocol entry that answers one. Not locked.
class FUrl : public FPath
{
public:
    QM_DECLARE_CM_CLASS(FUrl, FPath)

    // Empty parts, port 0, then parse.
    explicit FUrl(const char16* text = nullptr);
    FUrl(const FUrl& other);
    // Host and file trimmed; the file part is taken as it is (already escaped).
    FUrl(const char8* protocol, const char8* host, uint16 port, const char16* file, const char16* user,
         const char16* password);
    // No user or password; the port is the protocol's registered default (0 for none).
    FUrl(const char8* protocol, const char8* host, const char16* file);
    ~FUrl() override;
    FUrl& operator=(const FUrl& other) { return assign(other); }

    bool isEqual(const CmObject* other) const override;
    // Protocol, host, port, file, user and an always empty password; a version of 0
    // or less ends the record after the file part.
    bool restore(FArchive* archive) override;
    bool store(FArchive* archive) override;
    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;
    FUrl* clone() const override { return new FUrl(*this); }

    // The escaped text becomes the name of the path parts; the URL parts stay.
    void setName(const char16* text) override;
    // '/' (when the file part is not empty and has none at its end), the escaped text,
    // and a closing '/' for a folder.
    void appendName(const char16* text, uint16 newKind) override;
    // Cuts the last component off the file part; false when it is empty already.
    bool removeLastName() override;
    bool isRoot() const override { return file.isEmpty(); }
    // protocol "://", then the file part for "file"; for others the host, ":port"
    // when the port is not 0, and "/" with the file part (the "/" also alone when the
    // host is not empty). Never user or password. True when not empty.
    bool getText(String& text) const override;

    // Splits a URL text into its parts. A "file" URL sets only its file part.
    void parse(const char16* text);
    void updatePath();
    FUrl& assign(const FUrl& other);
    void setFile(const char16* text, bool escapeIt);
    // The default port of the first registered entry of the protocol; false when none.
    bool findDefaultPort();
    // True when the URL has a handler or one could be made.
    bool getHandler();
    FUrlHandler* handlerOf() const { return handler; }
    bool equals(const FUrl& other) const;

    const String& getProtocol() const { return protocol; }
    const String& getHost() const { return host; }
    uint16 getPort() const { return port; }
    const String& getFile() const { return file; }
    const String& getUser() const { return user; }
    const String& getPassword() const { return password; }

    // Every byte of the UTF-8 form outside letters, digits and "&+-./=?_~" becomes
    // "%" and two lower-case hex digits.
    static void escape(String& text);
    // Each '%' with the two units after it becomes one byte; a unit that is no hex
    // digit, or missing, counts as 0. A decoded '%' is not decoded again.
    static void unescape(String& text);
    // Appends an entry to the process-wide protocol list. Registrations happen while
    // the program starts; the list is read without a lock afterwards.
    static bool registerProtocol(const String& protocol, uint16 defaultPort, UrlHandlerFactory factory);

private:
    void takeHandlerFromRegistry();
    void dropHandler();

    FUrlHandler* handler = nullptr;
    String protocol;
    String host;
    uint16 port = 0;
    String file;
    String user;
    String password;
};

// Opens a stream for a URL. The URL owns its handler; the handler holds its own
// reference to the stream it opened.
class FUrlHandler : public CmObject
{
public:
    QM_DECLARE_CLASS(FUrlHandler, CmObject)

    explicit FUrlHandler(FUrl* url) : url(url) {}
    ~FUrlHandler() override;

    virtual bool open() = 0;
    virtual bool close() = 0;
    virtual void reservedHook() {}
    virtual FStream* getStream() const { return stream; }
    virtual int64 getSize() const { return 0; }

protected:
    FUrl* url;                 // not counted: the URL owns the handler
    FStream* stream = nullptr; // counted
};

} // namespace Quelmarsh
