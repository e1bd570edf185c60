/*
 * Loads the installer main window's control tree from the XML_MAINWND layout resource without
 * creating a window, and defines the named scenes that each put a fresh tree into one state. A
 * scene's setUp finds controls by name and selects tab pages, sets texts, values and attributes,
 * or shows overlay controls. The helpers build on one another: Custom starts from Agreed, which
 * starts from Welcome, and the message and exit scenes start from Installing. FindScene looks a
 * scene up by name in one static list.
 */
#include "tools/duipreview/previewkit.h"

#include "pblib/dui/button.h"
#include "pblib/dui/progress.h"
#include "pblib/dui/tabctrl.h"
#include "pblib/dui/turn3dview.h"

namespace preview {

std::unique_ptr<DUI::Control> LoadMainTree(DUI::Application &app, DUI::HostAttributes *host)
{
    pugi::xml_document document;
    DUI::LoadedLayout layout;
    // Both the resource load and the layout parse must succeed, and either failure gives null.
    if (!app.LoadXml(document, L"XML_MAINWND", L"LAYOUT") || !DUI::LoadLayout(document.document_element(), app, layout))
        return nullptr;
    // The host attributes are copied only when the caller passes somewhere to put them.
    if (host)
        *host = layout.host;
    // Ownership of the root moves to the caller; the rest of the layout goes away at return.
    return std::move(layout.root);
}

namespace {

void Select(DUI::Control &root, const wchar_t *tab, const wchar_t *page)
{
    // The tab must exist under that name as a TabControl, because the result is used directly.
    root.FindChildByName2<DUI::TabControl>(tab)->SetCurSel(page);
}

// Puts a fixed sample version into the version label.
void Welcome(DUI::Control &root) { root.FindChildByName(L"tx_main_ver")->SetText(L"v8.0.3.2505141"); }

// The user has cleared the check box: the install controls come alive (the window code does this).
void Agreed(DUI::Control &root)
{
    Welcome(root);
    root.FindChildByName2<DUI::CheckBox>(L"ch_page_install_agree")->SetChecked(false);
    root.FindChildByName(L"btn_page_install_quick")->SetAttribute(L"enable", L"1");
    root.FindChildByName(L"link_page_install_custom")->SetAttribute(L"enable", L"1");
}

void Custom(DUI::Control &root, const wchar_t *path, const wchar_t *space, const wchar_t *color)
{
    // Starts from the agreed state, then switches tab_install_info to the custom sub-page.
    Agreed(root);
    Select(root, L"tab_install_info", L"page_install_custom");
    root.FindChildByName(L"ed_page_install_path")->SetText(path);
    root.FindChildByName(L"tx_page_install_available_space")->SetText(space);
    // Both space labels take the same colour: #ff5e60 in the low-space scene, #999999 in the
    // other.
    for (const wchar_t *name : {L"tx_page_install_available_space", L"tx_page_install_available_can_use_space"})
        root.FindChildByName(name)->SetAttribute(L"colorText", color);
}

void Installing(DUI::Control &root)
{
    Select(root, L"tab_main", L"page_install_ing");
    // The bar, the percentage label and the status text all show 42 so the picture agrees with
    // itself.
    root.FindChildByName2<DUI::ProgressBar>(L"prog_install_ing")->SetValue(42);
    root.FindChildByName(L"tx_install_ing_percent_text")->SetText(L"42%");
    root.FindChildByName(L"tx_page_install_ing_text")->SetText(L"正在下载Lumora/LMWebProcess.exe : 42%");
}

// Overlays appear by setting their show attribute; the named control must exist.
void Show(DUI::Control &root, const wchar_t *overlay) { root.FindChildByName(overlay)->SetAttribute(L"show", L"1"); }

}  // namespace

const std::vector<Scene> &Scenes()
{
    // Built once on first use, and never changed afterwards, so the pointers FindScene returns
    // stay valid.
    static const std::vector<Scene> scenes = {
        {"welcome_quick", "welcome page before consent: install controls disabled", Welcome},
        {"welcome_quick_agreed", "welcome page after consent", Agreed},
        {"welcome_custom", "custom install sub-page",
         [](DUI::Control &root) { Custom(root, L"C:/Program Files (x86)/Lumora", L"118.2G", L"#999999"); }},
        {"welcome_custom_low_space", "custom install sub-page, drive short of space",
         [](DUI::Control &root) { Custom(root, L"D:/Lumora", L"320.5M", L"#ff5e60"); }},
        {"agreement", "licence page", [](DUI::Control &root) { Select(root, L"tab_install", L"page_2"); }},
        {"progress_42", "progress page at 42 %", Installing},
        {"complete", "completion page", [](DUI::Control &root) { Select(root, L"tab_main", L"page_install_complete"); }},
        {"message_box", "failure message over the progress page",
         [](DUI::Control &root) {
             // Starts from the progress page, then fills in the failure text and shows the message
             // overlay above it.
             Installing(root);
             root.FindChildByName(L"btn_main_message_text")->SetText(L"下载文件失败 : Lumora/LMWebProcess.exe");
             Show(root, L"win_msg_occlusion");
         }},
        {"exit_box", "exit confirmation over the progress page",
         [](DUI::Control &root) {
             Installing(root);
             Show(root, L"win_exit_occlusion");
         }},
        {"version_failed", "version query failed at start",
         [](DUI::Control &root) { Show(root, L"win_getver_failed"); }},
    };
    return scenes;
}

const Scene *FindScene(const std::string &name)
{
    for (const Scene &scene : Scenes()) {
        // Compares the string's content with the scene's name; the first match wins and an unknown
        // name gives nullptr.
        if (name == scene.name)
            return &scene;
    }
    return nullptr;
}

}  // namespace preview
