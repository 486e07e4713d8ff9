// The resources of quendal, gathered into the executable's resource module.
#pragma once

#include "Resources.h"

extern const DialogTemplate kMainDialogTemplate;  // IDD_MAIN_DIALOG
extern const VersionRecord kVersionRecord;        // version 1.0.0.1
