// The program's resources, as the window system finds them for the executable.
#include "res/Dialogs.h"
#include "res/Icon.h"
#include "res/Menus.h"

const win::ResourceSet win::kProgramResources{kDialogTemplates, kIcons, kMenus};
