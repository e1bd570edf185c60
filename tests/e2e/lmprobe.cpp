// What the end-to-end tests ask of Windows from the Linux side, one command per run, answers in
// UTF-8 on standard output:
//   lmprobe reg HKLM|HKCR <key> [<value>]   a value in the 32-bit view (text, or a number)
//   lmprobe shortcut <.lnk>                 the shortcut's target, then its working folder
//   lmprobe folders                         the all-users desktop and programs folders
//   lmprobe hold <file> <milliseconds>      keeps the file open, not shareable for deletion
//   lmprobe foreground                      the title of the foreground window
//   lmprobe tree [<title>]                  the accessibility tree of the window of that title
//                                           (the installer's by default) as one line of JSON:
//                                           {"name", "role", "state": [...], "value", "location":
//                                           [x, y, width, height], "children": [...]}
//   lmprobe shared                          for the installer's upgrade mutex and shared record:
//                                           "<name> <granted> <error>", whether an ordinary user
//                                           may open it as the client does, and the error
//                                           CreateMutexW / CreateFileMappingW give such a user
#include <windows.h>
#include <objidl.h>
#include <oleacc.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "tests/support/accesscheck.h"

namespace {

// Converts the line plus a newline to UTF-8 in two passes, first measuring and then writing. The
// raw bytes go to standard output through WriteFile, so no C runtime text conversion touches them.
void Print(const std::wstring &line)
{
    const std::wstring text = line + L"\n";
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], size, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

int ReadRegistry(int argc, wchar_t **argv)
{
    // Too few arguments return 2, the same code wmain gives an unknown command; 1 means the key or
    // value could not be read.
    if (argc < 4)
        return 2;
    // Any root other than HKCR (compared case-insensitively) reads HKLM.
    HKEY root = _wcsicmp(argv[2], L"HKCR") == 0 ? HKEY_CLASSES_ROOT : HKEY_LOCAL_MACHINE;
    HKEY key;
    // KEY_WOW64_32KEY reads the 32-bit registry view even from a 64-bit process.
    if (RegOpenKeyExW(root, argv[3], 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
        return 1;
    BYTE data[4096] = {};
    // The buffer is zeroed and the size offered is one wide character short of it, so a string
    // value that fills the space still ends in a zero when printed.
    DWORD size = sizeof data - sizeof(wchar_t), type = 0;
    // With no value name given, a null name reads the key's default value.
    LONG status = RegQueryValueExW(key, argc > 4 ? argv[4] : nullptr, nullptr, &type, data, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return 1;
    // REG_DWORD prints as a decimal number; every other type is printed as wide text.
    if (type == REG_DWORD)
        Print(std::to_wstring(*reinterpret_cast<DWORD *>(data)));
    else
        Print(reinterpret_cast<wchar_t *>(data));
    return 0;
}

int ReadShortcut(int argc, wchar_t **argv)
{
    if (argc < 3)
        return 2;
    CoInitialize(nullptr);
    IShellLinkW *link = nullptr;
    IPersistFile *file = nullptr;
    int result = 1;
    // The three steps short-circuit: create the shell link, get its IPersistFile, then load the
    // .lnk. Any failure leaves result at 1 and prints nothing.
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void **>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) &&
        SUCCEEDED(file->Load(argv[2], STGM_READ))) {
        wchar_t text[MAX_PATH] = {};
        // SLGP_RAWPATH returns the target as stored, without expanding environment variables.
        link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
        Print(text);
        link->GetWorkingDirectory(text, MAX_PATH);
        Print(text);
        result = 0;
    }
    // Releases whichever interfaces were obtained, in reverse order of acquisition.
    if (file)
        file->Release();
    if (link)
        link->Release();
    return result;
}

int PrintFolders()
{
    // Prints the all-users desktop folder, then the all-users Programs folder. A failed lookup
    // prints an empty line, since the buffer starts zeroed.
    for (int csidl : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_PROGRAMS}) {
        wchar_t folder[MAX_PATH] = {};
        SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder);
        Print(folder);
    }
    return 0;
}

int HoldFile(int argc, wchar_t **argv)
{
    if (argc < 4)
        return 2;
    // Read access, with only reads shared: while the file is held, other opens for writing or
    // deletion fail with a sharing violation.
    HANDLE file = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    // "held" is printed only once the file is open, so a caller can wait for it before testing the
    // lock.
    Print(L"held");
    // _wtoi of a non-number gives 0, which releases the file at once.
    Sleep(static_cast<DWORD>(_wtoi(argv[3])));
    CloseHandle(file);
    return 0;
}

int PrintForeground()
{
    wchar_t title[256] = {};
    // With no foreground window, or a title longer than 255 characters, the output is empty or cut
    // short.
    GetWindowTextW(GetForegroundWindow(), title, 256);
    Print(title);
    return 0;
}

int ProbeSharedObjects()
{
    struct Object {
        const wchar_t *name;
        bool isMapping;
    } objects[] = {{L"Global\\ORBCAST_UPGRADE", false}, {L"Global\\LumoraSM", true}};
    for (const Object &object : objects) {
        // READ_CONTROL asks only for the right to read the object's security. An object that does
        // not exist prints "missing" with the error code.
        HANDLE readable = object.isMapping ? OpenFileMappingW(READ_CONTROL, FALSE, object.name)
                                           : OpenMutexW(READ_CONTROL, FALSE, object.name);
        if (!readable) {
            Print(std::wstring(object.name) + L" missing " + std::to_wstring(GetLastError()));
            continue;
        }
        bool granted = object.isMapping
                           ? lmtest::OrdinaryUserGranted(readable, lmtest::kCreateMappingRights, lmtest::kSectionMapping)
                           : lmtest::OrdinaryUserGranted(readable, lmtest::kCreateMutexRights, lmtest::kMutexMapping);
        CloseHandle(readable);
        // The create call below runs as the ordinary user while user is in scope.
        lmtest::AsOrdinaryUser user;
        HANDLE opened = object.isMapping
                            ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2504, object.name)
                            : CreateMutexW(nullptr, FALSE, object.name);
        // Read immediately after the create, before string building and Print run.
        DWORD error = GetLastError();
        // A handle prints the error as it is. A failure prints "none" joined to the code with no
        // space, e.g. "none5" for access denied.
        Print(std::wstring(object.name) + (granted ? L" granted " : L" denied ") +
              (opened ? std::to_wstring(error) : L"none" + std::to_wstring(error)));
        if (opened)
            CloseHandle(opened);
    }
    return 0;
}

std::wstring JsonString(const std::wstring &text)
{
    std::wstring quoted = L"\"";
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            quoted += L'\\';
            quoted += c;
        } else if (c < 0x20) {
            wchar_t escaped[8];
            swprintf(escaped, 8, L"\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + L"\"";
}

// Roles outside the table print as their decimal number, which the caller still quotes.
std::wstring RoleName(LONG role)
{
    static const struct {
        LONG role;
        const wchar_t *name;
    } kRoles[] = {
        {ROLE_SYSTEM_WINDOW, L"window"},         {ROLE_SYSTEM_CLIENT, L"client"},
        {ROLE_SYSTEM_PUSHBUTTON, L"pushbutton"}, {ROLE_SYSTEM_LINK, L"link"},
        {ROLE_SYSTEM_CHECKBUTTON, L"checkbutton"}, {ROLE_SYSTEM_STATICTEXT, L"statictext"},
        {ROLE_SYSTEM_GRAPHIC, L"graphic"},       {ROLE_SYSTEM_PROGRESSBAR, L"progressbar"},
        {ROLE_SYSTEM_TEXT, L"text"},             {ROLE_SYSTEM_PAGETABLIST, L"pagetablist"},
        {ROLE_SYSTEM_PROPERTYPAGE, L"propertypage"}, {ROLE_SYSTEM_SEPARATOR, L"separator"},
        {ROLE_SYSTEM_ANIMATION, L"animation"},   {ROLE_SYSTEM_DIALOG, L"dialog"},
    };
    for (const auto &entry : kRoles) {
        if (entry.role == role)
            return entry.name;
    }
    return std::to_wstring(role);
}

// Gives the set flags' names in table order as a JSON array. A focusable, focused object gives
// ["focused", "focusable"]; bits outside the table are dropped.
std::wstring StateNames(LONG state)
{
    static const struct {
        LONG flag;
        const wchar_t *name;
    } kStates[] = {
        {STATE_SYSTEM_UNAVAILABLE, L"unavailable"}, {STATE_SYSTEM_CHECKED, L"checked"},
        {STATE_SYSTEM_FOCUSED, L"focused"},         {STATE_SYSTEM_FOCUSABLE, L"focusable"},
        {STATE_SYSTEM_INVISIBLE, L"invisible"},     {STATE_SYSTEM_OFFSCREEN, L"offscreen"},
        {STATE_SYSTEM_READONLY, L"readonly"},       {STATE_SYSTEM_LINKED, L"linked"},
        {STATE_SYSTEM_HOTTRACKED, L"hottracked"},   {STATE_SYSTEM_PRESSED, L"pressed"},
    };
    std::wstring names;
    for (const auto &entry : kStates) {
        if (state & entry.flag)
            names += (names.empty() ? L"" : L", ") + JsonString(entry.name);
    }
    return L"[" + names + L"]";
}

// Frees the BSTR whatever the result. A failed call or a null string gives empty text;
// SysStringLen keeps any embedded zeros.
std::wstring TakeText(HRESULT result, BSTR text)
{
    std::wstring taken = SUCCEEDED(result) && text ? std::wstring(text, SysStringLen(text)) : L"";
    SysFreeString(text);
    return taken;
}

// One object (child: CHILDID_SELF or a simple element's id) and, for whole objects, its children.
std::wstring TreeJson(IAccessible *object, LONG child)
{
    VARIANT which;
    VariantInit(&which);
    which.vt = VT_I4;
    which.lVal = child;
    BSTR text = nullptr;
    HRESULT result = object->get_accName(which, &text);
    const std::wstring name = TakeText(result, text);
    // Cleared so that a failing get_accValue cannot leave the already freed name pointer to be
    // freed again.
    text = nullptr;
    result = object->get_accValue(which, &text);
    const std::wstring value = TakeText(result, text);
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    // A failed call leaves the VARIANT empty, which prints an empty role or an empty state array.
    object->get_accRole(which, &role);
    object->get_accState(which, &state);
    LONG x = 0, y = 0, width = 0, height = 0;
    // A failing accLocation leaves all four values at 0.
    object->accLocation(&x, &y, &width, &height, which);
    std::wstring json = L"{\"name\": " + JsonString(name) + L", \"role\": " +
                        JsonString(role.vt == VT_I4 ? RoleName(role.lVal) : L"") + L", \"state\": " +
                        StateNames(state.vt == VT_I4 ? state.lVal : 0) + L", \"value\": " + JsonString(value) +
                        L", \"location\": [" + std::to_wstring(x) + L", " + std::to_wstring(y) + L", " +
                        std::to_wstring(width) + L", " + std::to_wstring(height) + L"], \"children\": [";
    LONG count = 0;
    // Only whole objects are asked for children; a simple element always gets an empty children
    // array.
    if (child == CHILDID_SELF && SUCCEEDED(object->get_accChildCount(&count)) && count > 0) {
        std::vector<VARIANT> children(count);
        LONG obtained = 0;
        // AccessibleChildren may return fewer than count, so only the obtained entries are read.
        if (SUCCEEDED(AccessibleChildren(object, 0, count, children.data(), &obtained))) {
            for (LONG i = 0; i < obtained; ++i) {
                json += i ? L", " : L"";
                IAccessible *whole = nullptr;
                // A child that is an object recurses on its own IAccessible. A numeric child is a
                // simple element, described through the parent with that id.
                if (children[i].vt == VT_DISPATCH && children[i].pdispVal &&
                    SUCCEEDED(children[i].pdispVal->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void **>(&whole)))) {
                    json += TreeJson(whole, CHILDID_SELF);
                    whole->Release();
                } else if (children[i].vt == VT_I4) {
                    json += TreeJson(object, children[i].lVal);
                }
                // Clears every entry, which releases the IDispatch references AccessibleChildren
                // handed out.
                VariantClear(&children[i]);
            }
        }
    }
    return json + L"]}";
}

int PrintTree(int argc, wchar_t **argv)
{
    // Without a title argument the installer's window title is used; FindWindowW needs an exact
    // title match.
    HWND window = FindWindowW(nullptr, argc > 2 ? argv[2] : L"卢摩拉-安装");
    if (!window)
        return 1;
    CoInitialize(nullptr);
    IAccessible *root = nullptr;
    HRESULT result = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                reinterpret_cast<void **>(&root));
    if (FAILED(result)) {
        // The HRESULT prints as an unsigned decimal.
        Print(L"AccessibleObjectFromWindow failed: " + std::to_wstring(static_cast<unsigned long>(result)));
        return 1;
    }
    Print(TreeJson(root, CHILDID_SELF));
    root->Release();
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    // Commands match exactly and case-sensitively; a missing or unknown command returns 2.
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"reg")
        return ReadRegistry(argc, argv);
    if (command == L"shortcut")
        return ReadShortcut(argc, argv);
    if (command == L"folders")
        return PrintFolders();
    if (command == L"foreground")
        return PrintForeground();
    if (command == L"hold")
        return HoldFile(argc, argv);
    if (command == L"shared")
        return ProbeSharedObjects();
    if (command == L"tree")
        return PrintTree(argc, argv);
    return 2;
}
