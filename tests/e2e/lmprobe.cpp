// What the end-to-end tests ask of Windows from the Linux side, one command per run, answers in
// UTF-8 on standard output:
//   lmprobe reg HKLM|HKCR <key> [<value>]   a value in the 32-bit view (text, or a number)
//   lmprobe shortcut <.lnk>                 the shortcut's target, then its working folder
//   lmprobe folders                         the all-users desktop and programs folders
//   lmprobe hold <file> <milliseconds>      keeps the file open, not shareable for deletion
//   lmprobe foreground                      the title of the foreground window
//   lmprobe shared                          for the installer's upgrade mutex and shared record:
//                                           "<name> <granted> <error>", whether an ordinary user
//                                           may open it as the client does, and the error
//                                           CreateMutexW / CreateFileMappingW give such a user
#include <windows.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "tests/support/accesscheck.h"

namespace {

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
    if (argc < 4)
        return 2;
    HKEY root = _wcsicmp(argv[2], L"HKCR") == 0 ? HKEY_CLASSES_ROOT : HKEY_LOCAL_MACHINE;
    HKEY key;
    if (RegOpenKeyExW(root, argv[3], 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
        return 1;
    BYTE data[4096] = {};
    DWORD size = sizeof data - sizeof(wchar_t), type = 0;
    LONG status = RegQueryValueExW(key, argc > 4 ? argv[4] : nullptr, nullptr, &type, data, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return 1;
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
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void **>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) &&
        SUCCEEDED(file->Load(argv[2], STGM_READ))) {
        wchar_t text[MAX_PATH] = {};
        link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
        Print(text);
        link->GetWorkingDirectory(text, MAX_PATH);
        Print(text);
        result = 0;
    }
    if (file)
        file->Release();
    if (link)
        link->Release();
    return result;
}

int PrintFolders()
{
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
    HANDLE file = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    Print(L"held");
    Sleep(static_cast<DWORD>(_wtoi(argv[3])));
    CloseHandle(file);
    return 0;
}

int PrintForeground()
{
    wchar_t title[256] = {};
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
        lmtest::AsOrdinaryUser user;
        HANDLE opened = object.isMapping
                            ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2504, object.name)
                            : CreateMutexW(nullptr, FALSE, object.name);
        DWORD error = GetLastError();
        Print(std::wstring(object.name) + (granted ? L" granted " : L" denied ") +
              (opened ? std::to_wstring(error) : L"none" + std::to_wstring(error)));
        if (opened)
            CloseHandle(opened);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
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
    return 2;
}
