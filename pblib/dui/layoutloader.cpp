/*
 * Loads a <host> element into HostAttributes and a control tree. LoadLayout checks the tag,
 * applies the host attributes, and requires a positive size and a <root> child. It then hands
 * <root> to Builder, which creates each control through the application's factory and applies its
 * merged attributes. Builder builds the children depth-first and checks each child's sibling
 * references against the children already added. Every failure is logged and returns null up the
 * recursion, so one bad element discards the whole tree.
 */
#include "pblib/dui/layoutloader.h"

#include <algorithm>

#include "pblib/common/clog.h"
#include "pblib/dui/application.h"
#include "pblib/dui/control.h"

namespace DUI {

namespace {

// pair accepts exactly two positive numbers, such as size="614,414". The title is passed through
// ResolveString but is not translated. Unknown names fail.
bool SetHostAttribute(HostAttributes &host, const std::wstring &name, const std::wstring &value)
{
    std::vector<float> numbers;
    auto pair = [&](float &a, float &b) {
        if (!ParseFloatList(value, numbers) || numbers.size() != 2 || numbers[0] <= 0 || numbers[1] <= 0)
            return false;
        a = numbers[0];
        b = numbers[1];
        return true;
    };
    if (name == L"name") host.name = value;
    else if (name == L"title") host.title = ResolveString(value);
    else if (name == L"bigIcon") host.bigIcon = value;
    else if (name == L"smallIcon") host.smallIcon = value;
    else if (name == L"trCtx") host.translationContext = value;
    else if (name == L"size") return pair(host.width, host.height);
    else if (name == L"minSize") return pair(host.minWidth, host.minHeight);
    else if (name == L"margin") return ParseEdges(value, host.margin);
    else if (name == L"resizable") return ParseBool(value, host.resizable);
    else if (name == L"appWnd") return ParseBool(value, host.appWindow);
    else if (name == L"toolWindow") return ParseBool(value, host.toolWindow);
    else if (name == L"translucent") return ParseBool(value, host.translucent);
    else return false;
    // Only the plain string attributes reach here, and they cannot fail.
    return true;
}

class Builder {
public:
    // The context string is held by reference, so it must outlive the builder. LoadLayout passes a
    // field of the layout it is filling.
    Builder(Application &app, const std::wstring &context) : m_app(app), m_context(context) {}

    std::unique_ptr<Control> Build(const pugi::xml_node &element)
    {
        std::wstring className = Utf8ToWide(element.name());
        // The <root> tag creates the base Control class.
        if (className == L"root")
            className = Control::kClassName;
        std::unique_ptr<Control> control = m_app.Factory().CreateControl(className);
        if (!control) {
            LM_LOG(LOG_ERROR, "[LoadLayout] unknown control class <%s>", element.name());
            return nullptr;
        }
        std::wstring name = Utf8ToWide(element.attribute("name").value());
        // The id is looked up by name even when the element has no name attribute, which gives an
        // empty name.
        control->SetId(m_app.NamedIds().Find(name));
        // The parent's attributes are applied before any child is built.
        if (!Apply(*control, element, className))
            return nullptr;
        for (pugi::xml_node child : element.children()) {
            // Text, comment and other non-element nodes are skipped.
            if (child.type() != pugi::node_element)
                continue;
            std::unique_ptr<Control> built = Build(child);
            if (!built)
                return nullptr;
            // The check runs before the child is added, so only earlier siblings count, and a
            // child naming itself fails.
            for (const std::wstring &reference : built->Layout().SiblingReferences()) {
                if (!HasChildNamed(*control, reference)) {
                    LM_LOG(LOG_ERROR, "[LoadLayout] <%s name=\"%s\"> refers to %s, which is no earlier sibling",
                           child.name(), child.attribute("name").value(), WideToAnsi(reference).c_str());
                    return nullptr;
                }
            }
            control->AddChild(std::move(built));
        }
        // OnLoaded runs only after all children have been built and added.
        control->OnLoaded();
        return control;
    }

private:
    // Scans only the direct children added so far.
    static bool HasChildNamed(const Control &parent, const std::wstring &name)
    {
        for (size_t i = 0; i < parent.ChildCount(); ++i) {
            if (parent.Child(i)->Name() == name)
                return true;
        }
        return false;
    }

    // The attributes are applied in this order: class defaults, then the named style, then the
    // element's own attributes. Where a setter overwrites, the later entry wins; for example, a
    // default text is replaced by the element's text.
    bool Apply(Control &control, const pugi::xml_node &element, const std::wstring &className)
    {
        AttributeList attributes;
        const UiDefinition &uidef = m_app.UiDef();
        if (const AttributeList *defaults = uidef.FindClassDefaults(className))
            attributes = *defaults;
        std::wstring style = Utf8ToWide(element.attribute("class").value());
        if (!style.empty()) {
            const AttributeList *styled = uidef.FindStyle(style);
            if (!styled) {
                LM_LOG(LOG_ERROR, "[LoadLayout] <%s> uses the unknown style %s", element.name(),
                       WideToAnsi(style).c_str());
                return false;
            }
            attributes.insert(attributes.end(), styled->begin(), styled->end());
        }
        for (const auto &attribute : AttributesOf(element)) {
            // The class attribute selects the style and is not passed to the control.
            if (attribute.first != L"class")
                attributes.push_back(attribute);
        }
        for (const auto &attribute : attributes) {
            std::wstring value = attribute.second;
            // The text is resolved and then translated in the host's context. The error log below
            // shows the untranslated value.
            if (attribute.first == L"text" || attribute.first == L"accName")
                value = m_app.Translate(m_context, ResolveString(value));
            // The first attribute that fails aborts the whole control.
            if (!control.SetAttribute(attribute.first, value)) {
                LM_LOG(LOG_ERROR, "[LoadLayout] <%s name=\"%s\">: bad attribute %s=\"%s\"", element.name(),
                       element.attribute("name").value(), WideToAnsi(attribute.first).c_str(),
                       WideToAnsi(attribute.second).c_str());
                return false;
            }
        }
        return true;
    }

    Application &m_app;
    const std::wstring &m_context;
};

}  // namespace

bool LoadLayout(const pugi::xml_node &host, Application &app, LoadedLayout &layout)
{
    // The layout is reset first, so a failed load leaves root empty even if the layout held a tree
    // before.
    layout = LoadedLayout();
    if (std::string(host.name()) != "host") {
        LM_LOG(LOG_ERROR, "[LoadLayout] the document is no <host>");
        return false;
    }
    for (const auto &attribute : AttributesOf(host)) {
        if (!SetHostAttribute(layout.host, attribute.first, attribute.second)) {
            LM_LOG(LOG_ERROR, "[LoadLayout] <host>: bad attribute %s=\"%s\"", WideToAnsi(attribute.first).c_str(),
                   WideToAnsi(attribute.second).c_str());
            return false;
        }
    }
    // A size is mandatory, while minSize keeps its zero default when absent.
    if (layout.host.width <= 0 || layout.host.height <= 0) {
        LM_LOG(LOG_ERROR, "[LoadLayout] <host> has no size");
        return false;
    }
    pugi::xml_node root = host.child("root");
    if (!root) {
        LM_LOG(LOG_ERROR, "[LoadLayout] <host> has no <root>");
        return false;
    }
    // Texts in the whole tree are translated in the context read from the host attributes above.
    Builder builder(app, layout.host.translationContext);
    layout.root = builder.Build(root);
    return layout.root != nullptr;
}

}  // namespace DUI
