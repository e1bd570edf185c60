// Stands in for the client's programs in the demo package and the end-to-end tests: installed
// as LMLanuch.exe, Lumora.exe and LMUninstall.exe, it leaves "<its name>.started" next to itself
// (two UTF-8 lines: its working folder, then the program that started it) and shows a small
// window saying which program started, for 60 seconds.
#include <windows.h>
#include <tlhelp32.h>

#include <string>

namespace {

// The file name of the program that started this one, or empty when it has gone.
std::wstring ParentProgram()
{
    // One snapshot is walked twice: first to find this process's parent id, then to find that
    // parent's executable name.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return std::wstring();
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    // Scans every entry; the last entry matching this process's id sets parent.
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == GetCurrentProcessId())
            parent = entry.th32ParentProcessID;
    std::wstring name;
    // A parent of 0, when this process was not found, skips the second pass; a parent id missing
    // from the snapshot leaves the name empty.
    for (BOOL more = Process32FirstW(snapshot, &entry); parent && more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == parent)
            name = entry.szExeFile;
    CloseHandle(snapshot);
    return name;
}

void WriteStartedMarker(const std::wstring &path)
{
    wchar_t folder[MAX_PATH] = {};
    // The working folder the starting program gave this process becomes the marker's first line.
    GetCurrentDirectoryW(MAX_PATH, folder);
    const std::wstring text = std::wstring(folder) + L"\n" + ParentProgram() + L"\n";
    // Three UTF-8 bytes per UTF-16 unit is always enough: a unit inside the basic plane needs at
    // most three, and a surrogate pair, which is two units with room for six bytes, needs four.
    std::string utf8(text.size() * 3, '\0');
    // Shrinks to the bytes actually written; a conversion failure returns 0 and leaves an empty
    // marker.
    utf8.resize(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0],
                                    static_cast<int>(utf8.size()), nullptr, nullptr));
    // CREATE_ALWAYS truncates a marker left by an earlier start, so the file describes only the
    // latest one.
    HANDLE marker = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(marker, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(marker);
}

std::wstring g_message;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
        // Created and deleted on every paint; the negative height asks for a character height of
        // 20 pixels.
        HFONT font = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                                 L"Microsoft YaHei");
        HGDIOBJ old = SelectObject(dc, font);
        DrawTextW(dc, g_message.c_str(), -1, &client, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
        SelectObject(dc, old);
        DeleteObject(font);
        EndPaint(hwnd, &paint);
        return 0;
    }
    // The 60-second timer and the close button both go through DestroyWindow, whose WM_DESTROY
    // posts the quit that ends the message loop.
    case WM_TIMER:
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // Written before any window appears, so a test can wait for the file right after starting the
    // program; e.g. C:\app\x.exe leaves C:\app\x.exe.started.
    WriteStartedMarker(std::wstring(self) + L".started");

    // The bare file name after the last backslash, or the whole path when there is none.
    const wchar_t *name = wcsrchr(self, L'\\') ? wcsrchr(self, L'\\') + 1 : self;
    g_message = std::wstring(L"\x5362\x6469\x62c9 (") + name + L") \x5df2\x542f\x52a8\n\n" + self;  // 卢摩拉 (…) 已启动
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = L"LumoraDemoClient";
    RegisterClassW(&windowClass);
    HWND hwnd = CreateWindowW(L"LumoraDemoClient", L"\x5362\x6469\x62c9", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                              CW_USEDEFAULT, CW_USEDEFAULT, 520, 220, nullptr, nullptr, instance, nullptr);
    ShowWindow(hwnd, show);
    // Timer 1 fires once after 60 seconds and the window closes, which ends the program.
    SetTimer(hwnd, 1, 60000, nullptr);
    MSG message;
    // GetMessageW returns -1 on error and 0 on WM_QUIT, so the loop stops on both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
