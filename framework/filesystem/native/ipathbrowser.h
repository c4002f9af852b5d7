#pragma once

#include "base/fstring.h"
#include "base/funknown.h"
#include "framework/filesystem/paths/ffiletype.h"

#include <vector>

// The file dialog through which a user picks a file, several files or a folder: how a
// request is described, how the chosen paths come back, and the dialog component
// itself, found at run time under "PathBrowser::IDialog". This program registers no
// dialog: without one every request ends with nothing chosen.

namespace Quelmarsh
{

class CmLinkedList;
class FNPath;
class FPath;
class IList;
class IPath2;

namespace IPathBrowser
{

class ICallback;
class IConfiguration;

// Makes requests and runs them. Results: 0 done, 2 invalid argument.
class IFactory : public FUnknown
{
public:
    static constexpr FUID iid{0x5F1AD119, 0x1EF2431F, 0xB768D090, 0xE0204D2D};

    // A new, empty request (mode 0, flag C on) with one reference for the caller.
    virtual IConfiguration* createConfiguration() = 0;
    // Shows the dialog for the request and answers the callback once through onResult.
    // A mode above 3 keeps the request's own.
    virtual tresult browse(int32 mode, IConfiguration* configuration, ICallback* callback) = 0;

protected:
    ~IFactory() = default;
};

// What the caller tells of its request. Results: 0 done, 2 a missing argument.
class IConfiguration : public FUnknown
{
public:
    static constexpr FUID iid{0x08CE7E9C, 0x0C7F4E55, 0x99FE7137, 0xE8832132};

    virtual tresult setTitle(const char16* title) = 0;
    // A path interface, copied; null keeps the path set before.
    virtual tresult setInitialPath(FUnknown* path) = 0;
    // Two UTF-8 texts, both required; the dialog decides their use.
    virtual tresult setTexts(const char8* first, const char8* second) = 0;
    // UTF-8 texts; the name is required.
    virtual tresult addFileType(const char8* name, const char8* extension, const char8* uti,
                                const char8* mimeType) = 0;
    // Bits 1, 2, 0, 4, 5, 3 become flags A to F.
    virtual tresult setOptions(int32 options) = 0;

protected:
    ~IConfiguration() = default;
};

// The caller's side of a browse. Interface id of our own choosing.
class ICallback : public FUnknown
{
public:
    static constexpr FUID iid{0x32A02963, 0x1E7D4833, 0x82005D44, 0x70D70A82};

    // A path the dialog reports while it runs, or null.
    virtual void onPath(IPath2* path) = 0;
    // The chosen paths (no reference for the callee: copy what you keep), or false
    // and null when nothing was chosen.
    virtual void onResult(bool chosen, IList* list) = 0;

protected:
    ~ICallback() = default;
};

} // namespace IPathBrowser

namespace PathBrowser
{

// What the dialog reports to the browsing caller. Interface id of our own choosing.
class IPathBrowserCallback : public FUnknown
{
public:
    static constexpr FUID iid{0x0AD9F7E8, 0xE5024200, 0xB82E681B, 0x9B7C2452};

    // Both hand the path's interface (or null) to the caller's onPath.
    virtual void pathSelected(FPath* path) = 0;
    virtual void pathConfirmed(FPath* path) = 0;
    // Heard and ignored.
    virtual void dialogOpened() = 0;
    virtual void dialogClosed() = 0;

protected:
    ~IPathBrowserCallback() = default;
};

// One request as the dialog reads it.
struct Request
{
    Request() = default;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    ~Request();

    // 0 to 3; 1 is the only mode that returns several paths, 3 picks a folder.
    int32 mode = 0;
    String title;
    String firstText;
    String secondText;
    std::vector<FFileType> fileTypes;
    FNPath* initialPath = nullptr;            // the configuration's own path, or none
    IPathBrowserCallback* callback = nullptr; // owned; replaced at every browse
    uint8 flagA = 0;
    uint8 flagB = 0;
    uint8 flagC = 1;
    uint8 flagD = 0;
    uint8 flagE = 0;
    uint8 flagF = 0;
};

// The dialog component.
class IDialog
{
public:
    // Runs the request before it answers: the chosen paths in order, a list owning
    // them with one reference for the caller; null or an empty list for none.
    virtual CmLinkedList* run(Request& request) = 0;

protected:
    ~IDialog() = default;
};

// Without a dialog: shows nothing and chooses nothing.
class NoDialog : public IDialog
{
public:
    CmLinkedList* run(Request& request) override;
};

} // namespace PathBrowser

namespace IPathBrowser
{

// The request behind a configuration. Interface id as given to components.
class IConfigImpl : public FUnknown
{
public:
    static constexpr FUID iid{0x722F420A, 0xFA4B4832, 0xAA567E50, 0x2BDDBFF5};

    virtual PathBrowser::Request* getRequest() = 0;

protected:
    ~IConfigImpl() = default;
};

} // namespace IPathBrowser

} // namespace Quelmarsh
