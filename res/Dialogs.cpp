// Dialog templates: controls in template order, which is also the tab order; positions
// and sizes in dialog units.
#include "res/Dialogs.h"

#include "text/Cp1251.h"
#include "res/resource.h"

using win::ControlClass;
using win::kNoId;

namespace {

// Describes the dialogs as constant data: the style sets here are shared by the rows of the item
// tables, and kDialogTemplates gathers the tables for the resource lookup. A row adds further bits
// with |, so a set must hold only what all its users want. SS_LEFT is zero, so a label is told
// from other statics by having no type bits set.
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kGroupBox = BS_GROUPBOX | WS_VISIBLE;
// WS_TABSTOP is what puts a control in the tab order. Labels, group boxes and the read-only panel
// fields leave it out.
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
// Without WS_VISIBLE the button is created but not shown, so it keeps its number and code can
// still reach it through GetDlgItem.
constexpr DWORD kHiddenButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kPanelEdit = ES_LEFT | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | WS_VISIBLE;
constexpr DWORD kEdit = ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
// WS_VISIBLE is left out, so such a dialog stays hidden until something shows it, as win::RunModal
// does for its modal window. DS_SETFONT goes with the font face and point size that each template
// gives.
constexpr DWORD kDialogFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// Moving a row changes the tab order, not the layout. The visible tab stops run Disconnect,
// Settings, About, Dial, Hide, though by their y of 62, 27, 80, 10 and 44 they stand on screen as
// Dial, Settings, Hide, Disconnect, About. Positions count from the dialog, not from the group box
// around a control, so moving a box means moving its contents too. Rows with kNoId share one
// number and can't be told apart by it.
const win::DialogItemTemplate kMainWindow[] = {
    {IDOK, ControlClass::Button, "OK", 68, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {IDCANCEL, ControlClass::Button, "Cancel", 120, 7, 50, 14, kHiddenButton},
    {kNoId, ControlClass::Static, "Название"_cp, 15, 25, 40, 8, kLabel},
    {IDC_REFRESH, ControlClass::Button, "Button1", 171, 7, 50, 14, kHiddenButton},
    {IDC_NAME, ControlClass::Edit, "", 55, 23, 70, 14, kPanelEdit},
    {IDC_SENT, ControlClass::Edit, "", 152, 59, 54, 14, kPanelEdit},
    {IDC_MINUTES, ControlClass::Edit, "", 40, 114, 54, 14, kPanelEdit},
    {kNoId, ControlClass::Static, "Байт"_cp, 13, 60, 17, 8, kLabel},
    {kNoId, ControlClass::Static, "Байт"_cp, 118, 60, 17, 8, kLabel},
    {kNoId, ControlClass::Static, "Сжатие"_cp, 13, 78, 26, 8, kLabel},
    {kNoId, ControlClass::Static, "Сжатие"_cp, 118, 78, 26, 8, kLabel},
    {kNoId, ControlClass::Static, "Скорость"_cp, 129, 26, 33, 8, kLabel},
    {kNoId, ControlClass::Static, "Время"_cp, 14, 117, 23, 8, kLabel},
    {IDC_COMPRESSION_IN, ControlClass::Edit, "", 47, 75, 54, 14, kPanelEdit},
    {IDC_COMPRESSION_OUT, ControlClass::Edit, "", 152, 76, 54, 14, kPanelEdit},
    {IDC_RECEIVED, ControlClass::Edit, "", 47, 57, 53, 14, kPanelEdit},
    {IDC_SPEED, ControlClass::Edit, "", 167, 23, 40, 14, kPanelEdit},
    {IDC_DISCONNECT, ControlClass::Button, "Отключиться"_cp, 227, 62, 50, 14, kButton},
    {IDC_SETTINGS, ControlClass::Button, "Настройки"_cp, 227, 27, 50, 14, kButton},
    {IDC_COST, ControlClass::Edit, "", 153, 114, 54, 14, kPanelEdit},
    {kNoId, ControlClass::Static, "Потрачено (коп)"_cp, 96, 117, 55, 8, kLabel},
    {kNoId, ControlClass::Button, "Принято"_cp, 8, 46, 97, 51, kGroupBox},
    {kNoId, ControlClass::Button, "Отправлено"_cp, 110, 46, 101, 51, kGroupBox},
    {kNoId, ControlClass::Button, "Статистика"_cp, 8, 102, 203, 33, kGroupBox},
    {kNoId, ControlClass::Button, "Подключение"_cp, 8, 7, 203, 35, kGroupBox},
    {IDC_ABOUT, ControlClass::Button, "О программе"_cp, 227, 80, 50, 14, kButton},
    {IDC_OPEN_DIAL, ControlClass::Button, "Дозвон"_cp, 227, 10, 50, 14, kButton},
    {IDC_HIDE, ControlClass::Button, "Спрятать"_cp, 227, 44, 50, 14, kButton},
};

// The cost field stands above the idle rule (y 18 against 46) but comes last in the tab order. It
// has no ES_NUMBER, unlike the two idle fields, so it isn't limited to digits.
const win::DialogItemTemplate kSettings[] = {
    {IDOK, ControlClass::Button, "OK", 130, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    {IDCANCEL, ControlClass::Button, "Cancel", 130, 24, 50, 14, kButton},
    {IDC_IDLE_RULE, ControlClass::Button, "отключиться если траффик ниже"_cp, 16, 46, 129, 10,
     BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE},
    {IDC_IDLE_THRESHOLD, ControlClass::Edit, "", 15, 60, 40, 14, kEdit | ES_NUMBER},
    {kNoId, ControlClass::Static, "КБ за"_cp, 67, 62, 20, 8, kLabel},
    {IDC_IDLE_WINDOW, ControlClass::Edit, "", 99, 60, 40, 14, kEdit | ES_NUMBER},
    {kNoId, ControlClass::Static, "Стоимость (коп/мин)"_cp, 9, 21, 72, 8, kLabel},
    {IDC_COST_PER_MINUTE, ControlClass::Edit, "", 86, 18, 40, 14, kEdit},
};

// Template order is the tab order: Close, Phone, Login, Dial, Password, Provider. The
// radio buttons and labels are no tab stops.
const win::DialogItemTemplate kDial[] = {
    {IDCANCEL, ControlClass::Button, "Close", 123, 24, 50, 14, kButton},
    {IDC_PHONE, ControlClass::Edit, "", 43, 19, 73, 14, kEdit},
    {IDC_LOGIN, ControlClass::Edit, "", 43, 51, 73, 14, kEdit},
    {IDC_DIAL, ControlClass::Button, "Dial", 123, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    {IDC_PASSWORD, ControlClass::Edit, "", 43, 68, 73, 14, kEdit | ES_PASSWORD},
    {IDC_PROVIDER, ControlClass::Edit, "", 43, 35, 74, 14, kEdit},
    {IDC_TONE, ControlClass::Button, "Tone", 7, 7, 33, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_VISIBLE},
    {IDC_PULSE, ControlClass::Button, "Pulse", 51, 7, 33, 10, BS_AUTORADIOBUTTON | WS_VISIBLE},
    {kNoId, ControlClass::Static, "Phone", 7, 22, 22, 8, kLabel | WS_GROUP},
    {kNoId, ControlClass::Static, "Provider", 7, 37, 27, 8, kLabel},
    {kNoId, ControlClass::Static, "Login", 7, 54, 18, 8, kLabel},
    {kNoId, ControlClass::Static, "Password", 7, 71, 32, 8, kLabel},
};

}  // namespace

// The items are spans over the tables above, which live as long as the program, so nothing is
// copied. The size must agree with the declaration in the header: a fourth entry needs both
// changed, and a missing one would leave a zeroed template. Only the main window is created
// visible.
const win::DialogTemplate kDialogTemplates[3] = {
    {IDD_TELVARIN_DIALOG, "Telvarin", 0, 0, 284, 139, kDialogFrame | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_APPWINDOW,
     "MS Sans Serif", 8, kMainWindow},
    {IDD_SETTINGS, "Настройки"_cp, 0, 0, 187, 90, kDialogFrame, WS_EX_TOOLWINDOW, "MS Sans Serif", 8, kSettings},
    {IDD_DIAL, "Дозвон"_cp, 0, 0, 180, 89, kDialogFrame, WS_EX_TOOLWINDOW, "MS Sans Serif", 8, kDial},
};
