// The executable's resource module. Everything here is constant data, so it is in place
// before any static constructor of the program runs.
#include "QuendalResources.h"
#include "resource.h"

namespace {

// res/icons/quendal.ico, drawn by res/icons/draw-icon.py; embedded when the build is configured.
constexpr unsigned char kMainFrameIco[] = {
#include "MainFrameIco.inc"
};

constexpr DialogResource kDialogs[] = {{IDD_MAIN_DIALOG, &kMainDialogTemplate}};
constexpr IconResource kIcons[] = {{IDR_MAINFRAME, kMainFrameIco}};

}  // namespace

const FW_RESOURCE_MODULE fwResourceModule = {kDialogs, kIcons, &kVersionRecord};
