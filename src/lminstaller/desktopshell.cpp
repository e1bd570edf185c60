/*
 * ShellExecuteAsDesktopUser reaches Explorer's desktop window through the ShellWindows COM server.
 * From there it walks to the desktop folder view's Application object (IShellDispatch2) and asks
 * it to open the file, so the program starts in the shell's process with the shell's rights. Each
 * step in DesktopShellDispatch needs the one before it, and the HRESULT of the first step that
 * fails is returned unchanged. BstrVariant owns a BSTR inside a VARIANT and frees it with
 * VariantClear at the end of its scope.
 */
#include "src/lminstaller/desktopshell.h"

#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

// A VARIANT holding a BSTR copy of text, freed with the object.
class BstrVariant {
public:
    explicit BstrVariant(const std::wstring &text)
    {
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    ~BstrVariant() { VariantClear(&value); }
    VARIANT value;
};

// The desktop's folder view, through which the shell runs commands in its own process.
HRESULT DesktopShellDispatch(ComPtr<IShellDispatch2> &shell)
{
    ComPtr<IShellWindows> windows;
    // CLSCTX_LOCAL_SERVER: the object lives in Explorer's process, not in the installer's.
    HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_PPV_ARGS(&windows));
    if (FAILED(hr))
        return hr;
    VARIANT desktopLocation, none;
    VariantInit(&desktopLocation);
    desktopLocation.vt = VT_I4;
    desktopLocation.lVal = CSIDL_DESKTOP;
    VariantInit(&none);
    long hwnd = 0;
    ComPtr<IDispatch> desktop;
    hr = windows->FindWindowSW(&desktopLocation, &none, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, &desktop);
    // A success code other than S_OK, or a missing dispatch object, is turned into
    // ERROR_NOT_FOUND, because FAILED alone would let it pass as success.
    if (hr != S_OK || !desktop)
        return FAILED(hr) ? hr : HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

    ComPtr<IServiceProvider> provider;
    ComPtr<IShellBrowser> browser;
    ComPtr<IShellView> view;
    ComPtr<IDispatch> background, application;
    ComPtr<IShellFolderViewDual> folderView;
    if (FAILED(hr = desktop.As(&provider)) ||
        FAILED(hr = provider->QueryService(SID_STopLevelBrowser, IID_PPV_ARGS(&browser))) ||
        FAILED(hr = browser->QueryActiveShellView(&view)) ||
        FAILED(hr = view->GetItemObject(SVGIO_BACKGROUND, IID_PPV_ARGS(&background))) ||
        FAILED(hr = background.As(&folderView)) || FAILED(hr = folderView->get_Application(&application)))
        return hr;
    return application.As(&shell);
}

}  // namespace

HRESULT ShellExecuteAsDesktopUser(const std::wstring &file, const std::wstring &folder)
{
    ComPtr<IShellDispatch2> shell;
    HRESULT hr = DesktopShellDispatch(shell);
    if (FAILED(hr))
        return hr;
    BSTR program = SysAllocStringLen(file.data(), static_cast<UINT>(file.size()));
    // The arguments are empty, and the verb "open" runs the program.
    BstrVariant arguments(L""), workingFolder(folder), verb(L"open");
    VARIANT show;
    VariantInit(&show);
    show.vt = VT_I4;
    show.lVal = SW_SHOWNORMAL;
    hr = shell->ShellExecute(program, arguments.value, workingFolder.value, verb.value, show);
    // program is a plain BSTR rather than a wrapper, so it is freed here. The BstrVariant objects
    // free theirs when the function returns.
    SysFreeString(program);
    return hr;
}
