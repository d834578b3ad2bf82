// What the driver's widgets tell assistive technology (a screen reader, through AT-SPI)
// where Qt cannot work it out from the widgets alone: what a top-level window is, and
// that the radio buttons the core checks are radio buttons.
#pragma once

namespace qtdriver {

// Has Qt ask the driver for the accessibility of its top-level windows (their role and
// activity, as the core knows them) and radio buttons. Once per process, before widgets.
void InstallAccessibility();

}  // namespace qtdriver
