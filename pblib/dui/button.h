// Pressable controls: button, image button and link report a click as the "on_command" event;
// the check box flips its checked flag and reports "on_state_changed". All of them take the
// keyboard focus with Tab and are pressed with Space or Enter.
#pragma once

#include "pblib/dui/control.h"

namespace DUI {

class Button : public Control {
    DUI_CLASS(L"button", Control)
public:
    Button();
    // animate="1": the skin fades between states on hover and press.
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    bool AcceptsMouse() const override { return true; }
    bool IsFocusable() const override { return true; }
    void OnClick() override;
    bool OnKeyDown(UINT key) override;
    void OnTimer(int id) override;

protected:
    void OnStateChanged(DWORD oldState, DWORD newState) override;
    void PaintSkin(Canvas &canvas, DWORD state) override;

private:
    bool m_animate = false;
    DWORD m_fadeFrom = 0;
    int m_fadeStep;  // kFadeSteps when no fade runs
};

class ImageButton : public Button {
    DUI_CLASS(L"imgbtn", Button)
};

class Link : public Button {
    DUI_CLASS(L"link", Button)
public:
    Link();
};

// A box from an eight-frame skin (unchecked states, then checked states) and its text.
// inverseLook="1": the skin draws the checked flag as an empty box and its absence as a ticked
// one, so the user (and a screen reader) sees the opposite of IsChecked.
class CheckBox : public Button {
    DUI_CLASS(L"check", Button)
public:
    CheckBox();
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;  // checked, inverseLook
    bool IsChecked() const { return (State() & kStateChecked) != 0; }
    bool LooksChecked() const { return IsChecked() != m_inverseLook; }
    void SetChecked(bool checked);
    void OnClick() override;
    SIZE NaturalSize(float scale, int width) const override;

protected:
    void OnStateChanged(DWORD oldState, DWORD newState) override;
    void PaintSelf(Canvas &canvas) override;

private:
    SIZE BoxSize(float scale) const;

    bool m_inverseLook = false;
};

}  // namespace DUI
