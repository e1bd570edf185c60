/*
 * Fills an object factory with the stock control classes and the two image skin classes, so markup
 * can create them by their class names.
 */
#include "pblib/dui/builtins.h"

#include "pblib/dui/basiccontrols.h"
#include "pblib/dui/button.h"
#include "pblib/dui/edit.h"
#include "pblib/dui/factory.h"
#include "pblib/dui/progress.h"
#include "pblib/dui/richedit.h"
#include "pblib/dui/skin.h"
#include "pblib/dui/tabctrl.h"

namespace DUI {

// Registers fifteen control classes and two skin classes, one template call each; the order of the
// calls does not matter.
void RegisterBuiltInClasses(ObjectFactory &factory)
{
    factory.RegisterControl<Control>();
    factory.RegisterControl<Caption>();
    factory.RegisterControl<Text>();
    factory.RegisterControl<Image>();
    factory.RegisterControl<HorizontalRule>();
    factory.RegisterControl<Icon>();
    factory.RegisterControl<Button>();
    factory.RegisterControl<ImageButton>();
    factory.RegisterControl<Link>();
    factory.RegisterControl<CheckBox>();
    factory.RegisterControl<Edit>();
    factory.RegisterControl<ProgressBar>();
    factory.RegisterControl<TabControl>();
    factory.RegisterControl<TabPage>();
    factory.RegisterControl<RichEdit>();
    factory.RegisterSkin<ImageListSkin>();
    factory.RegisterSkin<ImageFrameSkin>();
}

}  // namespace DUI
