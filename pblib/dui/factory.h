// Creates controls and skins by class name. A registration never replaces an earlier one of
// the same name, so the built-in classes cannot be displaced by accident.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace DUI {

class Control;
class Skin;

class ObjectFactory {
public:
    typedef std::function<std::unique_ptr<Control>()> ControlCreator;
    typedef std::function<std::unique_ptr<Skin>()> SkinCreator;

    // False when the name is taken.
    bool RegisterControl(const std::wstring &className, ControlCreator create);
    bool RegisterSkin(const std::wstring &className, SkinCreator create);
    template <class T> bool RegisterControl()
    {
        return RegisterControl(T::kClassName, [] { return std::unique_ptr<Control>(new T); });
    }
    template <class T> bool RegisterSkin()
    {
        return RegisterSkin(T::kClassName, [] { return std::unique_ptr<Skin>(new T); });
    }

    // Null for an unknown name.
    std::unique_ptr<Control> CreateControl(const std::wstring &className) const;
    std::unique_ptr<Skin> CreateSkin(const std::wstring &className) const;

private:
    std::map<std::wstring, ControlCreator> m_controls;  // keys in lower case
    std::map<std::wstring, SkinCreator> m_skins;
};

}  // namespace DUI
