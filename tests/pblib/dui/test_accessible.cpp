// The real main window read as a screen reader reads it: AccessibleObjectFromWindow, the tree
// walked with AccessibleChildren, default actions, hit tests, the focus, WinEvents, and objects
// that outlive their window.
#include <gtest/gtest.h>

#include <oleacc.h>

#include <functional>
#include <string>
#include <vector>

#include "pblib/dui/accessible.h"
#include "pblib/dui/button.h"
#include "pblib/dui/progress.h"
#include "pblib/dui/tabctrl.h"
#include "tests/pblib/dui/uitestenv.h"

namespace {

using uitest::RecordingWindow;

// One object as a client sees it, with its children.
struct Node {
    // Filled from get_accName and get_accValue; left empty when the object returns no string.
    std::wstring name, value;
    // Stays 0 when get_accRole or get_accState fails or answers with something other than VT_I4,
    // so a failing role prints as "0" in RoleName.
    LONG role = 0, state = 0;
    // Screen rectangle built from accLocation's left, top, width and height; for example x=10,
    // y=20, width=30, height=40 gives {10, 20, 40, 60}.
    RECT location = {0, 0, 0, 0};
    // Kept in the order AccessibleChildren returned them, and only for children that answered
    // IAccessible, so the indices match the control tree only while every child is a full object.
    std::vector<Node> children;
};

// Copies the BSTR with its stored length, so embedded nulls survive, then frees it; a null BSTR
// gives an empty string. The caller gives up the BSTR and must not free it again.
std::wstring Take(BSTR text)
{
    std::wstring taken = text ? std::wstring(text, SysStringLen(text)) : L"";
    SysFreeString(text);
    return taken;
}

// Names the object itself rather than one of its simple children; every get_acc call below passes
// it.
VARIANT Self()
{
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

Node Read(IAccessible *object)
{
    Node node;
    // out is reused for role and state, and only a VT_I4 answer is read from it.
    VARIANT self = Self(), out;
    BSTR text = nullptr;
    object->get_accName(self, &text);
    node.name = Take(text);
    // Reset before the second call, so a get_accValue that fails without writing the pointer does
    // not hand the already freed name string to Take again.
    text = nullptr;
    object->get_accValue(self, &text);
    node.value = Take(text);
    if (SUCCEEDED(object->get_accRole(self, &out)) && out.vt == VT_I4)
        node.role = out.lVal;
    if (SUCCEEDED(object->get_accState(self, &out)) && out.vt == VT_I4)
        node.state = out.lVal;
    LONG x = 0, y = 0, width = 0, height = 0;
    // If accLocation fails, all four stay 0 and the node gets an empty rectangle at the origin.
    object->accLocation(&x, &y, &width, &height, self);
    node.location = RECT{x, y, x + width, y + height};
    LONG count = 0;
    object->get_accChildCount(&count);
    // A count of 0 skips AccessibleChildren entirely; obtained may come back smaller than count,
    // and only the obtained entries are read.
    std::vector<VARIANT> children(count);
    LONG obtained = 0;
    if (count > 0 && SUCCEEDED(AccessibleChildren(object, 0, count, children.data(), &obtained))) {
        for (LONG i = 0; i < obtained; ++i) {
            IAccessible *child = nullptr;
            // Children that come back as VT_I4 child ids are skipped and never described; only
            // dispatch objects that answer IAccessible are read recursively.
            if (children[i].vt == VT_DISPATCH && children[i].pdispVal &&
                SUCCEEDED(children[i].pdispVal->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void **>(&child)))) {
                node.children.push_back(Read(child));
                child->Release();
            }
            // Releases the reference AccessibleChildren handed out; QueryInterface took its own
            // reference, which was released just above.
            VariantClear(&children[i]);
        }
    }
    return node;
}

// The node of a control: the same path of child indices as in the control tree.
const Node &NodeOf(const Node &root, const DUI::Control &control)
{
    // Built from the control upwards, with each index inserted at the front so the path reads root
    // to leaf; a control that is child 2 of a page that is child 0 of the root gives {0, 2}.
    std::vector<size_t> path;
    for (const DUI::Control *c = &control; c->Parent(); c = c->Parent()) {
        const DUI::Control *parent = c->Parent();
        // Siblings are compared by pointer, so the index is the control's position in its parent.
        for (size_t i = 0; i < parent->ChildCount(); ++i) {
            if (parent->Child(i) == c)
                path.insert(path.begin(), i);
        }
    }
    const Node *node = &root;
    // at() throws std::out_of_range when the accessible tree has fewer children than the control
    // tree, so the test fails instead of reading past the end.
    for (size_t i : path)
        node = &node->children.at(i);
    return *node;
}

// Short words for the roles the expected lines use; any other role prints as its number.
std::wstring RoleName(LONG role)
{
    switch (role) {
    case ROLE_SYSTEM_PUSHBUTTON: return L"button";
    case ROLE_SYSTEM_LINK: return L"link";
    case ROLE_SYSTEM_CHECKBUTTON: return L"check";
    case ROLE_SYSTEM_STATICTEXT: return L"text";
    case ROLE_SYSTEM_GRAPHIC: return L"graphic";
    case ROLE_SYSTEM_PROGRESSBAR: return L"progress";
    case ROLE_SYSTEM_TEXT: return L"edit";
    case ROLE_SYSTEM_CLIENT: return L"client";
    case ROLE_SYSTEM_SEPARATOR: return L"separator";
    default: return std::to_wstring(role);
    }
}

// "role name [unavailable] [checked] [focused]" of every shown object under node (itself too),
// in tree order; containers without a name are left out.
void Describe(const Node &node, std::vector<std::wstring> &lines)
{
    // Returns before the recursion, so an invisible node hides its whole subtree.
    if (node.state & STATE_SYSTEM_INVISIBLE)
        return;
    // Client, property page and page tab list nodes are containers: they are printed only when
    // they carry a name, so an overlay prints as "client" plus its title while an unnamed page
    // does not. Their children are visited either way.
    if (!(node.role == ROLE_SYSTEM_CLIENT || node.role == ROLE_SYSTEM_PROPERTYPAGE ||
          node.role == ROLE_SYSTEM_PAGETABLIST) || !node.name.empty()) {
        // The space is added even when the name is empty, so a nameless graphic prints as "graphic
        // " with a trailing space, as the expected lines spell it.
        std::wstring line = RoleName(node.role) + L" " + node.name;
        if (node.state & STATE_SYSTEM_UNAVAILABLE)
            line += L" unavailable";
        if (node.state & STATE_SYSTEM_CHECKED)
            line += L" checked";
        if (node.state & STATE_SYSTEM_FOCUSED)
            line += L" focused";
        lines.push_back(line);
    }
    for (const Node &child : node.children)
        Describe(child, lines);
}

class AccessibleTest : public testing::Test {
public:
    void SetUp() override
    {
        // OLE is initialised on the test thread before AccessibleObjectFromWindow runs, and
        // TearDown uninitialises it only after the root has been released.
        OleInitialize(nullptr);
        ASSERT_TRUE(window.Open());
    }
    void TearDown() override
    {
        // Released before the window is destroyed and before OLE shuts down.
        if (root)
            root->Release();
        window.DestroyWindow();
        OleUninitialize();
    }

    // Fetched once per test and cached. TearDown releases this reference, so callers must not
    // Release it; they may AddRef it to keep their own.
    IAccessible *Root()
    {
        if (!root) {
            EXPECT_EQ(S_OK, AccessibleObjectFromWindow(window.Handle(), static_cast<DWORD>(OBJID_CLIENT),
                                                       __uuidof(IAccessible), reinterpret_cast<void **>(&root)));
        }
        return root;
    }
    DUI::Control &Find(const wchar_t *name) { return *window.FindChildByName(name); }
    // Looks up the page by its title; it assumes both the tab control and the page exist.
    DUI::Control &PageOf(const wchar_t *tab, const wchar_t *title)
    {
        auto *tabs = window.FindChildByName2<DUI::TabControl>(tab);
        return *tabs->Page(tabs->FindPage(title));
    }
    void SelectPage(const wchar_t *tab, const wchar_t *title)
    {
        window.FindChildByName2<DUI::TabControl>(tab)->SetCurSel(title);
        uitest::Pump(600);  // a sliding sub-page ends
    }
    // The object of a control, through the root's child ids as AccessibleObjectFromEvent finds it.
    IAccessible *ObjectOf(const DUI::Control &control)
    {
        // The control's rectangle is in client coordinates; MapWindowPoints converts both corners
        // to the screen coordinates that accHitTest expects.
        RECT r = control.Rect();
        MapWindowPoints(window.Handle(), nullptr, reinterpret_cast<POINT *>(&r), 2);
        VARIANT hit;
        // Hits the centre of the control. A VT_I4 answer (a simple child, or the root itself)
        // counts as not found; otherwise the caller owns the returned reference.
        if (FAILED(Root()->accHitTest((r.left + r.right) / 2, (r.top + r.bottom) / 2, &hit)) || hit.vt != VT_DISPATCH)
            return nullptr;
        IAccessible *object = nullptr;
        hit.pdispVal->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void **>(&object));
        VariantClear(&hit);
        return object;
    }

    RecordingWindow window;
    IAccessible *root = nullptr;
};

TEST_F(AccessibleTest, TheTreeMirrorsTheControlsWithTheirNamesRolesAndPlaces)
{
    // The tree is read once and then compared with the live control tree.
    const Node tree = Read(Root());
    EXPECT_EQ(ROLE_SYSTEM_CLIENT, tree.role);
    EXPECT_EQ(L"安装卢摩拉", tree.name) << "the root is called as the window";
    IDispatch *parent = nullptr;
    ASSERT_EQ(S_OK, Root()->get_accParent(&parent)) << "the system's object of the window";
    IAccessible *frame = nullptr;
    parent->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void **>(&frame));
    parent->Release();
    ASSERT_NE(nullptr, frame);
    // The role is checked only when the frame object implements it.
    VARIANT self = Self(), role;
    // Wine's object of the window answers E_NOTIMPL to everything (role, name, state, place).
    if (frame->get_accRole(self, &role) != E_NOTIMPL) {
        EXPECT_EQ(ROLE_SYSTEM_WINDOW, role.lVal);
    }
    frame->Release();
    size_t checked = 0;
    std::function<void(const DUI::Control &, const Node &)> compare = [&](const DUI::Control &control,
                                                                         const Node &node) {
        SCOPED_TRACE(testing::Message() << control.ClassName() << " " << control.Name().c_str());
        // The root's name is skipped here because it is the window title, checked above.
        if (control.Parent()) {
            EXPECT_EQ(control.AccessibleName(), node.name);
        }
        EXPECT_EQ(DUI::AccessibleRole(control), node.role);
        RECT screen = control.Rect();
        MapWindowPoints(window.Handle(), nullptr, reinterpret_cast<POINT *>(&screen), 2);
        EXPECT_TRUE(EqualRect(&screen, &node.location));
        // Each state bit must agree with the control both ways: set exactly when the control says
        // so.
        EXPECT_EQ(!control.IsShownInTree(), (node.state & STATE_SYSTEM_INVISIBLE) != 0);
        EXPECT_EQ(!control.IsEnabled(), (node.state & STATE_SYSTEM_UNAVAILABLE) != 0);
        EXPECT_EQ(control.IsFocusable(), (node.state & STATE_SYSTEM_FOCUSABLE) != 0);
        // ASSERT leaves only this call of the lambda, and it stops the index loop from reading
        // past the node's children when the counts differ.
        ASSERT_EQ(control.ChildCount(), node.children.size());
        ++checked;
        for (size_t i = 0; i < control.ChildCount(); ++i)
            compare(*control.Child(i), node.children[i]);
    };
    compare(*window.Root(), tree);
    // Guards against a walk that stops early; a tree of the root alone would pass every per-node
    // check with checked equal to 1.
    EXPECT_GT(checked, 60u);
}

TEST_F(AccessibleTest, EveryPageAndOverlayShowsItsControlsByNameRoleAndState)
{
    // setUp puts the window into the scene, part picks the control whose subtree is described, and
    // expected lists Describe's lines for it in tree order.
    struct Case {
        const char *scene;
        std::function<void(AccessibleTest &)> setUp;
        std::function<DUI::Control &(AccessibleTest &)> part;
        std::vector<std::wstring> expected;
    } cases[] = {
        {"welcome band", [](AccessibleTest &) {}, [](AccessibleTest &t) -> DUI::Control & {
             return *t.PageOf(L"tab_install", L"page_1").Child(0);
         },
         {L"graphic ", L"text 卢摩拉-学生端", L"text ", L"button 关闭", L"separator "}},
        {"quick install", [](AccessibleTest &) {},
         [](AccessibleTest &t) -> DUI::Control & { return t.PageOf(L"tab_install_info", L"page_install_quick"); },
         {L"button 快速安装 unavailable", L"link 自定义安装 unavailable", L"check 我已阅读并同意",
          L"link 《软件许可协议》"}},
        {"custom install", [](AccessibleTest &t) { t.SelectPage(L"tab_install_info", L"page_install_custom"); },
         [](AccessibleTest &t) -> DUI::Control & { return t.PageOf(L"tab_install_info", L"page_install_custom"); },
         {L"text 请选择安装位置:", L"edit 请选择安装位置:", L"button 浏览", L"text 所需空间约:900M /", L"text 可用空间:",
          L"text 23.5G", L"button 安装", L"link <上一步"}},
        {"installing", [](AccessibleTest &t) { t.SelectPage(L"tab_main", L"page_install_ing"); },
         [](AccessibleTest &t) -> DUI::Control & { return t.PageOf(L"tab_main", L"page_install_ing"); },
         {L"text 正在安装中，请稍等……", L"progress ", L"text 0%"}},
        {"complete", [](AccessibleTest &t) { t.SelectPage(L"tab_main", L"page_install_complete"); },
         [](AccessibleTest &t) -> DUI::Control & { return t.PageOf(L"tab_main", L"page_install_complete"); },
         {L"button 开始使用"}},
        {"licence", [](AccessibleTest &t) { t.SelectPage(L"tab_install", L"page_2"); },
         [](AccessibleTest &t) -> DUI::Control & { return t.PageOf(L"tab_install", L"page_2"); },
         {L"graphic ", L"text 卢摩拉最终用户许可协议", L"edit 卢摩拉最终用户许可协议", L"separator ", L"button 继续安装",
          L"button 关闭 focused"}},
        {"message box", [](AccessibleTest &t) { t.Find(L"win_msg_occlusion").SetAttribute(L"show", L"1"); },
         [](AccessibleTest &t) -> DUI::Control & { return t.Find(L"win_msg_occlusion"); },
         {L"client 提示", L"text 提示", L"button 关闭 focused", L"text ", L"button 确定"}},
        {"exit box", [](AccessibleTest &t) { t.Find(L"win_exit_occlusion").SetAttribute(L"show", L"1"); },
         [](AccessibleTest &t) -> DUI::Control & { return t.Find(L"win_exit_occlusion"); },
         {L"client 提示", L"button 关闭 focused", L"text 提示", L"text 您确定要退出安装吗？", L"button 确定",
          L"button 取消"}},
        {"version failure", [](AccessibleTest &t) { t.Find(L"win_getver_failed").SetAttribute(L"show", L"1"); },
         [](AccessibleTest &t) -> DUI::Control & { return t.Find(L"win_getver_failed"); },
         {L"client 提示", L"button 关闭 focused", L"text 提示", L"text 请求下载地址失败", L"button 确定"}},
    };
    // All scenes run in order on one window, so pages selected and overlays shown by earlier cases
    // stay in place for the later ones.
    for (Case &c : cases) {
        SCOPED_TRACE(c.scene);
        if (c.scene == std::string("licence"))
            window.Key(VK_TAB);  // the focus is on the licence page's close button, the first there
        c.setUp(*this);
        uitest::Pump(60);
        std::vector<std::wstring> lines;
        // The tree is read fresh for each scene after a 60 ms pump, and NodeOf maps the chosen
        // control to its node.
        Describe(NodeOf(Read(Root()), c.part(*this)), lines);
        EXPECT_EQ(c.expected, lines);
    }
}

TEST_F(AccessibleTest, ValuesAreThePercentTheEditsTextAndTheLicence)
{
    // Both values are set before the tree is read, so the read picks them up.
    window.FindChildByName2<DUI::ProgressBar>(L"prog_install_ing")->SetValue(42);
    Find(L"ed_page_install_path").SetText(L"C:/Program Files (x86)/Lumora");
    const Node tree = Read(Root());
    EXPECT_EQ(L"42%", NodeOf(tree, Find(L"prog_install_ing")).value);
    EXPECT_EQ(L"C:/Program Files (x86)/Lumora", NodeOf(tree, Find(L"ed_page_install_path")).value);
    const Node &licence = NodeOf(tree, Find(L"richedit_protocol"));
    // The rich edit's value carries the whole licence text, hence the lower bound on its size.
    EXPECT_GT(licence.value.size(), 1000u);
    EXPECT_NE(std::wstring::npos, licence.value.find(L"卢摩拉"));
    EXPECT_TRUE(licence.state & STATE_SYSTEM_READONLY);
    EXPECT_EQ(L"", NodeOf(tree, Find(L"btn_page_install_quick")).value) << "a button has no value";
}

TEST_F(AccessibleTest, DefaultActionPressesTheCheckBoxAsTheUserSeesIt)
{
    // The object is found by hit testing, as a client would find it, not by walking the tree.
    IAccessible *agree = ObjectOf(Find(L"ch_page_install_agree"));
    ASSERT_NE(nullptr, agree);
    VARIANT self = Self();
    BSTR action = nullptr;
    ASSERT_EQ(S_OK, agree->get_accDefaultAction(self, &action));
    EXPECT_EQ(L"选中", Take(action)) << "the box looks empty: checking it is what it does";
    EXPECT_EQ(S_OK, agree->accDoDefaultAction(self));
    EXPECT_TRUE(window.stateChanges.empty()) << "the press is posted, not made inside the client's call";
    // The posted press runs only while this pump dispatches messages.
    uitest::Pump(50);
    ASSERT_EQ(1u, window.stateChanges.size());
    // The control's flag and what the client reads are inverse: after the press IsChecked is false
    // while the object reports STATE_SYSTEM_CHECKED, and the default action text switches with it.
    EXPECT_FALSE(window.FindChildByName2<DUI::CheckBox>(L"ch_page_install_agree")->IsChecked());
    VARIANT state;
    ASSERT_EQ(S_OK, agree->get_accState(self, &state));
    EXPECT_TRUE(state.lVal & STATE_SYSTEM_CHECKED) << "the box now looks ticked";
    action = nullptr;
    agree->get_accDefaultAction(self, &action);
    EXPECT_EQ(L"取消选中", Take(action));
    agree->Release();

    IAccessible *quick = ObjectOf(Find(L"btn_page_install_quick"));
    ASSERT_NE(nullptr, quick);
    // A disabled control rejects the action with E_FAIL; the empty command list at the end shows
    // it posted nothing.
    EXPECT_EQ(E_FAIL, quick->accDoDefaultAction(self)) << "disabled";
    quick->Release();
    IAccessible *title = ObjectOf(*Find(L"tx_main_ver").Parent()->Child(1));  // the title text
    // When the hit test finds no object for the text, the comparison is made against S_OK, and the
    // expectation fails.
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, title ? title->accDoDefaultAction(self) : S_OK) << "a text does nothing";
    if (title)
        title->Release();
    uitest::Pump(50);
    // None of the three calls led to a command, including the check box press, since a check box
    // sends none.
    EXPECT_TRUE(window.commands.empty());
}

TEST_F(AccessibleTest, HitTestSelectionAndFocusMeetTheKeyboardFocus)
{
    IAccessible *link = ObjectOf(Find(L"link_page_install_protocol_link"));
    ASSERT_NE(nullptr, link);
    VARIANT self = Self();
    BSTR name = nullptr;
    link->get_accName(self, &name);
    EXPECT_EQ(L"《软件许可协议》", Take(name));
    // SELFLAG_TAKEFOCUS moves the keyboard focus within the call, so HasFocus is true right after
    // it.
    EXPECT_EQ(S_OK, link->accSelect(SELFLAG_TAKEFOCUS, self));
    EXPECT_TRUE(Find(L"link_page_install_protocol_link").HasFocus());
    link->Release();

    window.Key(VK_TAB, true);  // back to the check box
    VARIANT focus;
    // The focus comes back as a dispatch object, not as a child id, so its name is read with
    // CHILDID_SELF.
    ASSERT_EQ(S_OK, Root()->get_accFocus(&focus));
    ASSERT_EQ(VT_DISPATCH, focus.vt);
    IAccessible *focused = nullptr;
    focus.pdispVal->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void **>(&focused));
    VariantClear(&focus);
    ASSERT_NE(nullptr, focused);
    name = nullptr;
    focused->get_accName(self, &name);
    EXPECT_EQ(L"我已阅读并同意", Take(name));
    focused->Release();

    VARIANT outside;
    RECT r;
    GetWindowRect(window.Handle(), &r);
    // A point outside the window gives S_FALSE with VT_EMPTY, leaving nothing to release.
    EXPECT_EQ(S_FALSE, Root()->accHitTest(r.right + 5, r.bottom + 5, &outside));
    EXPECT_EQ(VT_EMPTY, outside.vt);
}

TEST_F(AccessibleTest, ObjectsAClientHoldsSurviveTheWindow)
{
    // Both objects are taken while the window exists; each holds its own reference.
    IAccessible *child = ObjectOf(Find(L"btn_main_close"));
    ASSERT_NE(nullptr, child);
    IAccessible *held = Root();
    held->AddRef();
    // After this, calls on the held objects must return CO_E_OBJNOTCONNECTED and leave the out
    // string null instead of reaching the destroyed controls.
    window.DestroyWindow();
    VARIANT self = Self();
    BSTR name = nullptr;
    EXPECT_EQ(CO_E_OBJNOTCONNECTED, child->get_accName(self, &name));
    EXPECT_EQ(nullptr, name);
    LONG count = -1;
    EXPECT_EQ(CO_E_OBJNOTCONNECTED, held->get_accChildCount(&count));
    VARIANT children[2];
    LONG obtained = 0;
    // Either a failure or a success with no children is accepted.
    EXPECT_TRUE(FAILED(AccessibleChildren(held, 0, 2, children, &obtained)) || obtained == 0);
    EXPECT_EQ(CO_E_OBJNOTCONNECTED, child->accDoDefaultAction(self));
    child->Release();
    // Balances the AddRef above; TearDown still releases the cached root reference.
    held->Release();
}

// What an out-of-context WinEvent hook of this process hears from the window.
struct HeardEvent {
    DWORD event;
    std::wstring name, value;
};
// Filled by the callback on the test thread while the test pumps messages; cleared at the start of
// the test that uses it.
std::vector<HeardEvent> g_heard;
// Only events of this window are recorded; it is reset to null after unhooking.
HWND g_hooked = nullptr;

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD)
{
    // Only events about the client object are kept; events for the frame or for other windows are
    // ignored.
    if (hwnd != g_hooked || object != OBJID_CLIENT)
        return;
    IAccessible *accessible = nullptr;
    VARIANT which;
    VariantInit(&which);
    // The name "?" marks an event whose object AccessibleObjectFromEvent could not return.
    HeardEvent heard{event, L"?", L""};
    if (SUCCEEDED(AccessibleObjectFromEvent(hwnd, static_cast<DWORD>(object), static_cast<DWORD>(child), &accessible,
                                            &which))) {
        BSTR text = nullptr;
        // which holds the child id the event named, so the name and value are those of that child,
        // or of the object itself when it is CHILDID_SELF.
        accessible->get_accName(which, &text);
        heard.name = Take(text);
        text = nullptr;
        accessible->get_accValue(which, &text);
        heard.value = Take(text);
        accessible->Release();
    }
    g_heard.push_back(heard);
}

TEST_F(AccessibleTest, WinEventsNameTheControlThatChanged)
{
    g_heard.clear();
    g_hooked = window.Handle();
    // The range from SHOW to VALUECHANGE covers the focus, state, name and value events checked
    // below. An out-of-context hook is called through the hooking thread's message loop, so events
    // arrive only while PumpUntil pumps.
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_VALUECHANGE, nullptr, OnWinEvent,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(nullptr, hook);
    auto heard = [](DWORD event, const std::wstring &name) {
        for (const HeardEvent &e : g_heard) {
            if (e.event == event && e.name == name)
                return true;
        }
        return false;
    };
    window.Key(VK_TAB);
    // Each PumpUntil waits at most 2000 ms for a matching event.
    EXPECT_TRUE(uitest::PumpUntil([&] { return heard(EVENT_OBJECT_FOCUS, L"关闭"); }, 2000));
    window.FindChildByName2<DUI::ProgressBar>(L"prog_install_ing")->SetValue(42);
    EXPECT_TRUE(uitest::PumpUntil([&] {
        for (const HeardEvent &e : g_heard) {
            if (e.event == EVENT_OBJECT_VALUECHANGE && e.value == L"42%")
                return true;
        }
        return false;
    }, 2000));
    Find(L"tx_install_ing_percent_text").SetText(L"42%");
    EXPECT_TRUE(uitest::PumpUntil([&] { return heard(EVENT_OBJECT_NAMECHANGE, L"42%"); }, 2000));
    Find(L"win_exit_occlusion").SetAttribute(L"show", L"1");
    EXPECT_TRUE(uitest::PumpUntil([&] { return heard(EVENT_OBJECT_SHOW, L"提示"); }, 2000));
    // The overlay is hidden again so the page controls below can be reached once more.
    Find(L"win_exit_occlusion").SetAttribute(L"show", L"0");
    Find(L"ch_page_install_agree").OnClick();
    EXPECT_TRUE(uitest::PumpUntil([&] { return heard(EVENT_OBJECT_STATECHANGE, L"我已阅读并同意"); }, 2000));
    Find(L"btn_page_install_quick").Enable(true);
    EXPECT_TRUE(uitest::PumpUntil([&] { return heard(EVENT_OBJECT_STATECHANGE, L"快速安装"); }, 2000));
    // The hook is removed and g_hooked cleared, so the callback records nothing afterwards.
    UnhookWinEvent(hook);
    g_hooked = nullptr;
}

}  // namespace
