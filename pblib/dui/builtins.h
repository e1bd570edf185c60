// The control and skin classes every application has. The page-turn control is not among them:
// an application registers Turn3dView when it wants it.
#pragma once

namespace DUI {

class ObjectFactory;

void RegisterBuiltInClasses(ObjectFactory &factory);

}  // namespace DUI
