// The toolkit as the installer's window needs it: its own skin and control classes, the named
// control ids, the executable's resources with the UI definition, and the Chinese translation.
#pragma once

#include <windows.h>

#include "pblib/dui/application.h"

// True when everything loaded. Without the translation the texts show their message ids and the
// window still works, so the installer goes on either way.
bool SetUpInstallerToolkit(DUI::Application &app, HMODULE resources);
