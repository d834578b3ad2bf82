// The program's resources, made known to the window system as the process starts.
#include "res/Dialogs.h"
#include "res/Icon.h"

namespace {

const win::ResourceSet kResources{kDialogTemplates, kIcons, {}, {}};

const bool kRegistered = (win::SetProgramResources(&kResources), true);

}  // namespace
