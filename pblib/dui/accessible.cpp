/*
 * Exposes a window's DUI control tree to MSAA clients such as screen readers. WindowAccessibility
 * numbers the controls once into an AccessibleTree shared with every AccessibleObject it hands
 * out; each object holds only the tree and a child id and looks its control up on each call. Once
 * the window's destructor disconnects the tree, all objects answer CO_E_OBJNOTCONNECTED. A
 * client's default action is posted back to the window as a registered message and performed when
 * the window handles it, after the control is checked again. Raise reports control changes as
 * WinEvents carrying the same child ids.
 */
#include "pblib/dui/accessible.h"

#include <oleacc.h>

#include <map>
#include <string>
#include <vector>

#include "pblib/dui/application.h"
#include "pblib/dui/basiccontrols.h"
#include "pblib/dui/button.h"
#include "pblib/dui/control.h"
#include "pblib/dui/edit.h"
#include "pblib/dui/progress.h"
#include "pblib/dui/richedit.h"
#include "pblib/dui/tabctrl.h"
#include "pblib/dui/turn3dview.h"

namespace DUI {

// The controls of one window by child id, shared by the window and every object handed out.
// Emptied when the window goes, so that no object reaches a control afterwards.
class AccessibleTree {
public:
    // Numbering happens only here, so controls added to the tree later have no id.
    AccessibleTree(HWND window, Control &root) : hwnd(window) { Number(root); }

    // Negative or out-of-range ids, and every id after Disconnect, find nothing.
    Control *Find(LONG id) const
    {
        return id >= 0 && static_cast<size_t>(id) < controls.size() ? controls[id] : nullptr;
    }
    LONG IdOf(const Control &control) const
    {
        auto found = ids.find(&control);
        // -1 for a control that was not in the tree when it was numbered, or for any control after
        // Disconnect.
        return found == ids.end() ? -1 : found->second;
    }
    void Disconnect()
    {
        // Clearing hwnd also silences Raise, which checks it before sending events.
        hwnd = nullptr;
        controls.clear();
        ids.clear();
    }

    HWND hwnd;

private:
    void Number(Control &control)
    {
        // Pre-order depth first: a control is numbered before its children, and its id is its
        // index in controls, so Find is a plain index lookup.
        ids[&control] = static_cast<LONG>(controls.size());
        controls.push_back(&control);
        for (size_t i = 0; i < control.ChildCount(); ++i)
            Number(*control.Child(i));
    }

    std::vector<Control *> controls;  // in tree order: the root is CHILDID_SELF (0)
    std::map<const Control *, LONG> ids;
};

namespace {

// A registered message, so its value is unique system-wide; it is fixed when statics initialise.
const UINT kPressMessage = RegisterWindowMessageW(L"DUI.Accessible.Press");
const wchar_t kActionContext[] = L"accessible";

// The reported class name is checked before the static cast, so the cast only applies to controls
// that claim T's class.
template <class T> const T *As(const Control &control)
{
    return control.IsClass(T::kClassName) ? static_cast<const T *>(&control) : nullptr;
}

BSTR NewBstr(const std::wstring &text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// An empty name or value is "none" to MSAA clients.
HRESULT ReturnText(const std::wstring &text, BSTR *out)
{
    *out = text.empty() ? nullptr : NewBstr(text);
    // S_FALSE with a null string for empty text, E_OUTOFMEMORY when the allocation failed.
    return text.empty() ? S_FALSE : (*out ? S_OK : E_OUTOFMEMORY);
}

bool IsOffscreen(const Control &control, HWND hwnd)
{
    // A hidden or minimised window puts every control off screen.
    if (!IsWindowVisible(hwnd) || IsIconic(hwnd))
        return true;
    RECT shown;
    GetClientRect(hwnd, &shown);
    // The client rectangle is narrowed by the control's rectangle and then by each ancestor's; an
    // empty intersection means something clips the control away entirely.
    for (const Control *c = &control; c; c = c->Parent()) {
        if (!IntersectRect(&shown, &shown, &c->Rect()))
            return true;
    }
    return false;
}

LONG StateOf(const Control &control, HWND hwnd)
{
    LONG state = 0;
    if (!control.IsEnabled())
        state |= STATE_SYSTEM_UNAVAILABLE;
    // Invisible and offscreen never both apply: only a control shown in the tree is tested for
    // clipping.
    if (!control.IsShownInTree())
        state |= STATE_SYSTEM_INVISIBLE;
    else if (IsOffscreen(control, hwnd))
        state |= STATE_SYSTEM_OFFSCREEN;
    if (control.IsFocusable())
        state |= STATE_SYSTEM_FOCUSABLE;
    if (control.HasFocus())
        state |= STATE_SYSTEM_FOCUSED;
    if (control.State() & kStateHover)
        state |= STATE_SYSTEM_HOTTRACKED;
    if (control.State() & kStatePushed)
        state |= STATE_SYSTEM_PRESSED;
    const CheckBox *check = As<CheckBox>(control);
    if (check && check->LooksChecked())
        state |= STATE_SYSTEM_CHECKED;
    if (As<Link>(control))
        state |= STATE_SYSTEM_LINKED;
    // Edits are reported read-only, matching put_accValue, which changes nothing.
    if (As<Edit>(control) || As<RichEdit>(control))
        state |= STATE_SYSTEM_READONLY;
    return state;
}

bool ValueOf(const Control &control, std::wstring &value)
{
    // A progress bar's value is its percentage with a sign, so 42 becomes "42%"; controls of other
    // classes have no value and get false.
    if (const ProgressBar *bar = As<ProgressBar>(control))
        value = std::to_wstring(bar->Percent()) + L"%";
    else if (As<Edit>(control))
        value = control.Text();
    else if (const RichEdit *rich = As<RichEdit>(control))
        value = rich->PlainText();
    else
        return false;
    return true;
}

// The name of what accDoDefaultAction does, or null when it does nothing.
const wchar_t *DefaultActionOf(const Control &control)
{
    // The verb names what a press would do, so it flips with the check state.
    if (const CheckBox *check = As<CheckBox>(control))
        return check->LooksChecked() ? L"uncheck" : L"check";
    if (As<Link>(control))
        return L"jump";
    if (As<Button>(control))
        return L"press";
    return nullptr;
}

class AccessibleObject : public IAccessible, public IEnumVARIANT {
public:
    AccessibleObject(std::shared_ptr<AccessibleTree> tree, LONG id) : m_tree(std::move(tree)), m_id(id) {}
    virtual ~AccessibleObject() = default;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        // IUnknown and IDispatch both answer with the IAccessible base, so the object keeps one
        // identity whichever interface is asked for.
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible))
            *out = static_cast<IAccessible *>(this);
        else if (iid == __uuidof(IEnumVARIANT))
            *out = static_cast<IEnumVARIANT *>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_references); }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because the object is already deleted when it reaches zero.
        LONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return left;
    }

    // IDispatch: clients use the vtable only.
    STDMETHODIMP GetTypeInfoCount(UINT *count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return E_NOTIMPL;
    }

    // IAccessible
    STDMETHODIMP get_accParent(IDispatch **parent) override
    {
        if (!parent)
            return E_POINTER;
        *parent = nullptr;
        Control *self = Self();
        if (!self)
            return CO_E_OBJNOTCONNECTED;
        // Only the root has no parent; its parent is the window's own system object, so a client
        // can walk up out of the control tree.
        if (!self->Parent())  // the root: the system's object of the window itself
            return AccessibleObjectFromWindow(m_tree->hwnd, static_cast<DWORD>(OBJID_WINDOW), __uuidof(IDispatch),
                                              reinterpret_cast<void **>(parent));
        *parent = ObjectFor(*self->Parent());
        return S_OK;
    }
    STDMETHODIMP get_accChildCount(LONG *count) override
    {
        if (!count)
            return E_POINTER;
        Control *self = Self();
        if (!self)
            return CO_E_OBJNOTCONNECTED;
        *count = static_cast<LONG>(self->ChildCount());
        return S_OK;
    }
    STDMETHODIMP get_accChild(VARIANT child, IDispatch **object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        Control *control;
        HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        // A child id naming this object itself is refused: every child is handed out as an object
        // of its own, and this object is not its own child.
        if (control == Self())
            return E_INVALIDARG;
        *object = ObjectFor(*control);
        return S_OK;
    }
    STDMETHODIMP get_accName(VARIANT child, BSTR *name) override
    {
        if (!name)
            return E_POINTER;
        *name = nullptr;
        Control *control;
        HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        // Any control with a parent, and a root with a name of its own, use AccessibleName.
        if (control->Parent() || !control->AccessibleName().empty())
            return ReturnText(control->AccessibleName(), name);
        wchar_t title[256] = {};  // the root is called as the window is
        // The buffer cuts the title to 255 characters.
        GetWindowTextW(m_tree->hwnd, title, 256);
        return ReturnText(title, name);
    }
    STDMETHODIMP get_accValue(VARIANT child, BSTR *value) override
    {
        if (!value)
            return E_POINTER;
        *value = nullptr;
        Control *control;
        HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        // Unlike a name, an empty value still yields an empty string and S_OK.
        std::wstring text;
        if (!ValueOf(*control, text))
            return DISP_E_MEMBERNOTFOUND;
        *value = NewBstr(text);
        return *value ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP get_accDescription(VARIANT child, BSTR *text) override { return NoText(child, text); }
    STDMETHODIMP get_accRole(VARIANT child, VARIANT *role) override
    {
        if (!role)
            return E_POINTER;
        VariantInit(role);
        Control *control;
        HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        role->vt = VT_I4;
        role->lVal = AccessibleRole(*control);
        return S_OK;
    }
    STDMETHODIMP get_accState(VARIANT child, VARIANT *state) override
    {
        if (!state)
            return E_POINTER;
        VariantInit(state);
        Control *control;
        HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        state->vt = VT_I4;
        state->lVal = StateOf(*control, m_tree->hwnd);
        return S_OK;
    }
    STDMETHODIMP get_accHelp(VARIANT child, BSTR *text) override { return NoText(child, text); }
    STDMETHODIMP get_accHelpTopic(BSTR *file, VARIANT, LONG *topic) override
    {
        if (file)
            *file = nullptr;
        if (topic)
            *topic = 0;
        // No help topics or selections exist; the result only tells whether the window is still
        // there.
        return Self() ? DISP_E_MEMBERNOTFOUND : CO_E_OBJNOTCONNECTED;
    }
    STDMETHODIMP get_accKeyboardShortcut(VARIANT child, BSTR *text) override { return NoText(child, text); }
    STDMETHODIMP get_accFocus(VARIANT *focus) override
    {
        if (!focus)
            return E_POINTER;
        VariantInit(focus);
        Control *self = Self();
        if (!self)
            return CO_E_OBJNOTCONNECTED;
        // The first focused control in pre-order at or below this one, given as CHILDID_SELF when
        // it is this object.
        const Control *focused = FocusedIn(*self);
        if (!focused)
            return S_FALSE;
        ReturnControl(*focused, focus);
        return S_OK;
    }
    STDMETHODIMP get_accSelection(VARIANT *selection) override
    {
        if (!selection)
            return E_POINTER;
        VariantInit(selection);
        return Self() ? DISP_E_MEMBERNOTFOUND : CO_E_OBJNOTCONNECTED;
    }
    STDMETHODIMP get_accDefaultAction(VARIANT child, BSTR *action) override
    {
        if (!action)
            return E_POINTER;
        *action = nullptr;
        Control *control;
        HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        const wchar_t *id = DefaultActionOf(*control);
        if (!id)
            return DISP_E_MEMBERNOTFOUND;
        Application *app = Application::Current();
        // The verb is translated under kActionContext when an application exists; otherwise the
        // untranslated verb is returned.
        return ReturnText(app ? app->Translate(kActionContext, id) : id, action);
    }
    STDMETHODIMP accSelect(LONG flags, VARIANT child) override
    {
        Control *control;
        HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        // Only taking focus is supported; S_FALSE when the control did not take it.
        if (flags != SELFLAG_TAKEFOCUS)
            return DISP_E_MEMBERNOTFOUND;
        control->SetFocus();
        return control->HasFocus() ? S_OK : S_FALSE;
    }
    STDMETHODIMP accLocation(LONG *left, LONG *top, LONG *width, LONG *height, VARIANT child) override
    {
        if (!left || !top || !width || !height)
            return E_POINTER;
        Control *control;
        HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        RECT r = control->Rect();
        // The control's rectangle is in client coordinates; mapping its two corners to the screen
        // gives the left, top, width and height MSAA expects.
        MapWindowPoints(m_tree->hwnd, nullptr, reinterpret_cast<POINT *>(&r), 2);
        *left = r.left;
        *top = r.top;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }
    STDMETHODIMP accNavigate(LONG direction, VARIANT start, VARIANT *end) override
    {
        if (!end)
            return E_POINTER;
        VariantInit(end);
        Control *from;
        HRESULT found = Resolve(start, from);
        if (FAILED(found))
            return found;
        // start may be this object or any descendant; the result comes back as CHILDID_SELF when
        // it is this object and as a new object otherwise.
        const Control *to = nullptr;
        switch (direction) {
        case NAVDIR_FIRSTCHILD:
        case NAVDIR_LASTCHILD:
            if (from->ChildCount() > 0)
                to = from->Child(direction == NAVDIR_FIRSTCHILD ? 0 : from->ChildCount() - 1);
            break;
        case NAVDIR_NEXT:
        case NAVDIR_PREVIOUS:
            // Next and previous stay among one parent's children; past either end, or for the
            // root, there is nothing and S_FALSE results.
            to = Sibling(*from, direction == NAVDIR_NEXT ? 1 : -1);
            break;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
        if (!to)
            return S_FALSE;
        ReturnControl(*to, end);
        return S_OK;
    }
    STDMETHODIMP accHitTest(LONG x, LONG y, VARIANT *hit) override
    {
        if (!hit)
            return E_POINTER;
        VariantInit(hit);
        Control *self = Self();
        if (!self)
            return CO_E_OBJNOTCONNECTED;
        POINT point = {x, y};
        // MSAA passes screen coordinates; controls are hit-tested in client coordinates.
        ScreenToClient(m_tree->hwnd, &point);
        // A control that is not shown in the tree hits nothing.
        const Control *found = self->IsShownInTree() ? self->DeepestAt(point) : nullptr;
        if (!found)
            return S_FALSE;
        ReturnControl(*found, hit);
        return S_OK;
    }
    STDMETHODIMP accDoDefaultAction(VARIANT child) override
    {
        Control *control;
        HRESULT found = Resolve(child, control);
        if (FAILED(found))
            return found;
        // A control without a verb has no action; a disabled or hidden one fails.
        if (!DefaultActionOf(*control))
            return DISP_E_MEMBERNOTFOUND;
        if (!control->IsEnabled() || !control->IsShownInTree())
            return E_FAIL;
        // The press is posted, not performed, so the click runs on the window's thread after the
        // client's call returns; the handler looks the id up again, since the tree may be
        // disconnected by then.
        PostMessageW(m_tree->hwnd, kPressMessage, static_cast<WPARAM>(m_tree->IdOf(*control)), 0);
        return S_OK;
    }
    STDMETHODIMP put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

    // IEnumVARIANT: the children as objects, for AccessibleChildren.
    STDMETHODIMP Next(ULONG count, VARIANT *children, ULONG *fetched) override
    {
        if (fetched)
            *fetched = 0;
        if (!children)
            return E_POINTER;
        Control *self = Self();
        if (!self)
            return CO_E_OBJNOTCONNECTED;
        ULONG given = 0;
        // Each VARIANT carries a new object the caller must release; the cursor persists between
        // calls, so a second Next continues where the first stopped.
        for (; given < count && m_next < self->ChildCount(); ++given, ++m_next) {
            VariantInit(&children[given]);
            children[given].vt = VT_DISPATCH;
            children[given].pdispVal = ObjectFor(*self->Child(m_next));
        }
        if (fetched)
            *fetched = given;
        // S_FALSE when fewer than count children were left.
        return given == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        Control *self = Self();
        if (!self)
            return CO_E_OBJNOTCONNECTED;
        // The cursor may move past the end; Next then returns nothing and S_FALSE.
        m_next += count;
        return m_next <= self->ChildCount() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_next = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumVARIANT **copy) override
    {
        if (!copy)
            return E_POINTER;
        // The clone shares the tree and starts at this cursor, with its single reference given to
        // the caller.
        auto *clone = new AccessibleObject(m_tree, m_id);
        clone->m_next = m_next;
        *copy = clone;
        return S_OK;
    }

private:
    // Null once the tree is disconnected, which every method turns into CO_E_OBJNOTCONNECTED.
    Control *Self() const { return m_tree->Find(m_id); }

    // The control a child id names: CHILDID_SELF, or a descendant's id.
    HRESULT Resolve(const VARIANT &child, Control *&control) const
    {
        control = nullptr;
        Control *self = Self();
        if (!self)
            return CO_E_OBJNOTCONNECTED;
        if (child.vt != VT_I4)
            return E_INVALIDARG;
        // Any numbered control can be found by id, but only this control or its descendants are
        // accepted, so an object never reaches controls outside its own subtree.
        Control *named = child.lVal == CHILDID_SELF ? self : m_tree->Find(child.lVal);
        if (!named || !named->IsWithin(*self))
            return E_INVALIDARG;
        control = named;
        return S_OK;
    }

    // Description, help and keyboard shortcut never have text, but the child is still validated,
    // so a bad id or a closed window is reported as such.
    HRESULT NoText(const VARIANT &child, BSTR *text) const
    {
        if (!text)
            return E_POINTER;
        *text = nullptr;
        Control *control;
        HRESULT found = Resolve(child, control);
        return FAILED(found) ? found : DISP_E_MEMBERNOTFOUND;
    }

    IDispatch *ObjectFor(const Control &control) const
    {
        // A new object with one reference, owned by the caller; it names the control by its tree
        // id and stays usable until the tree is disconnected.
        return static_cast<IAccessible *>(new AccessibleObject(m_tree, m_tree->IdOf(control)));
    }

    // This object itself as CHILDID_SELF, any other control as an object of its own.
    void ReturnControl(const Control &control, VARIANT *out) const
    {
        if (&control == Self()) {
            out->vt = VT_I4;
            out->lVal = CHILDID_SELF;
        } else {
            out->vt = VT_DISPATCH;
            out->pdispVal = ObjectFor(control);
        }
    }

    static const Control *FocusedIn(const Control &control)
    {
        // Pre-order: this control first, then each child's subtree in turn.
        if (control.HasFocus())
            return &control;
        for (size_t i = 0; i < control.ChildCount(); ++i) {
            if (const Control *focused = FocusedIn(*control.Child(i)))
                return focused;
        }
        return nullptr;
    }

    static const Control *Sibling(const Control &control, int step)
    {
        const Control *parent = control.Parent();
        for (size_t i = 0; parent && i < parent->ChildCount(); ++i) {
            if (parent->Child(i) != &control)
                continue;
            const size_t next = i + step;  // before the first: wraps round to a huge index
            return next < parent->ChildCount() ? parent->Child(next) : nullptr;
        }
        return nullptr;
    }

    std::shared_ptr<AccessibleTree> m_tree;
    LONG m_id;
    // Starts at one, the reference owned by whoever creates the object.
    LONG m_references = 1;
    size_t m_next = 0;  // the enumeration's cursor
};

}  // namespace

LONG AccessibleRole(const Control &control)
{
    static const struct {
        const wchar_t *className;
        LONG role;
    } kRoles[] = {  // derived classes before their bases
        {CheckBox::kClassName, ROLE_SYSTEM_CHECKBUTTON},
        {Link::kClassName, ROLE_SYSTEM_LINK},
        {Button::kClassName, ROLE_SYSTEM_PUSHBUTTON},
        {ProgressBar::kClassName, ROLE_SYSTEM_PROGRESSBAR},
        {Edit::kClassName, ROLE_SYSTEM_TEXT},
        {RichEdit::kClassName, ROLE_SYSTEM_TEXT},
        {TabControl::kClassName, ROLE_SYSTEM_PAGETABLIST},
        {TabPage::kClassName, ROLE_SYSTEM_PROPERTYPAGE},
        {Text::kClassName, ROLE_SYSTEM_STATICTEXT},
        {Image::kClassName, ROLE_SYSTEM_GRAPHIC},
        {Icon::kClassName, ROLE_SYSTEM_GRAPHIC},
        {HorizontalRule::kClassName, ROLE_SYSTEM_SEPARATOR},
        {Turn3dView::kClassName, ROLE_SYSTEM_ANIMATION},
    };
    // The first entry whose class the control reports decides, so the table's order matters; with
    // no match the control is a client.
    for (const auto &entry : kRoles) {
        if (control.IsClass(entry.className))
            return entry.role;
    }
    return ROLE_SYSTEM_CLIENT;  // the root, captions and plain windows
}

WindowAccessibility::WindowAccessibility(HWND hwnd, Control &root) : m_tree(std::make_shared<AccessibleTree>(hwnd, root))
{
}

// Objects still held by clients keep the tree alive through their shared pointers, but after this
// they reach no control.
WindowAccessibility::~WindowAccessibility() { m_tree->Disconnect(); }

bool WindowAccessibility::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
    // lParam is narrowed to a DWORD before comparing, because OBJID_CLIENT is negative and the
    // upper bits of lParam may arrive sign-extended or not.
    if (message == WM_GETOBJECT && static_cast<DWORD>(lParam) == static_cast<DWORD>(OBJID_CLIENT)) {
        // A fresh root object for each request; LresultFromObject takes its own reference, so the
        // creator's reference is released straight away.
        IAccessible *root = new AccessibleObject(m_tree, CHILDID_SELF);
        result = LresultFromObject(__uuidof(IAccessible), wParam, root);
        root->Release();
        return true;
    }
    if (message == kPressMessage) {
        Control *control = m_tree->Find(static_cast<LONG>(wParam));
        // The control is looked up and checked again, since it may have been disabled, hidden or
        // disconnected after the press was posted.
        if (control && control->IsEnabled() && control->IsShownInTree())
            control->OnClick();
        result = 0;
        return true;
    }
    return false;
}

void WindowAccessibility::Raise(const Control &control, ControlChange change)
{
    LONG id = m_tree->IdOf(control);
    // Nothing is raised for a control outside the numbered tree, or after the window has gone.
    if (id < 0 || !m_tree->hwnd)
        return;
    DWORD event;
    switch (change) {
    case ControlChange::Shown: event = EVENT_OBJECT_SHOW; break;
    case ControlChange::Hidden: event = EVENT_OBJECT_HIDE; break;
    case ControlChange::Focused: event = EVENT_OBJECT_FOCUS; break;
    case ControlChange::State: event = EVENT_OBJECT_STATECHANGE; break;
    case ControlChange::Value: event = EVENT_OBJECT_VALUECHANGE; break;
    case ControlChange::Text: {
        std::wstring unused;
        if (ValueOf(control, unused))
            event = EVENT_OBJECT_VALUECHANGE;  // an edit's text is its value
        else if (control.AccessibleName() == control.Text())
            event = EVENT_OBJECT_NAMECHANGE;
        else
            return;  // a name of its own: the text is not what screen readers call it
        break;
    }
    default: return;
    }
    // The child id lets a client ask the window's client object for the very control that changed.
    NotifyWinEvent(event, m_tree->hwnd, OBJID_CLIENT, id);
}

LONG WindowAccessibility::ChildId(const Control &control) const { return m_tree->IdOf(control); }

}  // namespace DUI
