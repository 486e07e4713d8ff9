// IDD_MAIN_DIALOG: an extended template in German (Germany), positions in dialog units.
#include "QuendalResources.h"
#include "resource.h"

namespace {

constexpr WORD kLangGermanGermany = 0x0407;

constexpr DialogItemTemplate kItems[] = {
    // helpId, exStyle, style, x, y, cx, cy, id, class, text
    {0, 0, 0x50010001, 7, 86, 50, 14, IDC_READ, DialogItemClass::kButton, "Read"},
    {0, 0, 0x50010000, 64, 86, 50, 14, IDC_WRITE, DialogItemClass::kButton, "Write"},
    {0, 0, 0x50010003, 32, 7, 47, 14, IDC_BOOLEAN, DialogItemClass::kButton, "Boolean"},
    {0, 0, 0x50020000, 7, 56, 107, 10, IDC_STATIC, DialogItemClass::kStatic, "String"},
    {0, 0, 0x50020000, 7, 26, 107, 9, IDC_STATIC, DialogItemClass::kStatic, "Integer"},
    {0, 0, 0x50810080, 7, 66, 107, 12, IDC_STRING, DialogItemClass::kEdit, ""},
    {0, 0, 0x50810080, 7, 37, 107, 12, IDC_INTEGER, DialogItemClass::kEdit, ""},
};

}  // namespace

// Pop-up, visible, caption, system menu, modal frame, font given; an application window.
const DialogTemplate kMainDialogTemplate = {
    kLangGermanGermany, 0, 0x00040000, 0x90C800C0, 0, 0, 121, 107, "Quendal", 8, 0, 0, 1, "MS Sans Serif", kItems,
};
