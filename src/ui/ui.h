#pragma once
// The toolkit in one include: windows, dialogs, every control class, popup
// menus, file dialogs, tray icon, key input and the toolkit settings.
#include "ui/control_names.h"
#include "ui/controls_basic.h"
#include "ui/controls_device.h"
#include "ui/controls_list.h"
#include "ui/file_dialogs.h"
#include "ui/key_input.h"
#include "ui/manager.h"
#include "ui/mcontrol.h"
#include "ui/mdialog.h"
#include "ui/menu_wnd.h"
#include "ui/mwindow.h"
#include "ui/tray_icon.h"
#include "ui/ui_backend.h"
#include "ui/ui_loop.h"
#include "ui/ui_types.h"
