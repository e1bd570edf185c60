// The named control identifiers of the main window's layout (LAYOUT:XML_MAINWND): 65536 on in
// the order the names first occur in the layout, after "_name_start" 65535. Start-up installs
// the table before the layout is loaded.
#pragma once

#include <stddef.h>

#include "pblib/dui/idtable.h"

extern const DUI::NamedId kNamedIdTable[];
extern const size_t kNamedIdCount;
