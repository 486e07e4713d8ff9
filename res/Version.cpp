// The version record: 1.0.0.1, a 32-bit Windows application, texts in German (Germany)
// with Unicode code page.
#include "QuendalResources.h"

namespace {

constexpr VersionString kStrings[] = {
    {"FileDescription", "Quendal"},  {"FileVersion", "1, 0, 0, 1"}, {"InternalName", "Quendal"},
    {"OriginalFilename", "quendal"}, {"ProductName", "Quendal"},    {"ProductVersion", "1, 0, 0, 1"},
};

}  // namespace

const VersionRecord kVersionRecord = {
    {1, 0, 0, 1}, {1, 0, 0, 1}, 0x3F, 0, 4, 1, 0, {0, 0}, "040704B0", kStrings, {0x0407, 0x04B0},
};
