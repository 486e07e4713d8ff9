// Icons from the resource module. An icon is shared: the framework keeps every icon it
// loaded until the process ends, so a handle never dangles and is never destroyed.
#pragma once

#include <QIcon>
#include <QImage>
#include <optional>
#include <span>

#include "FwTypes.h"

struct FwIcon {
  QImage image;     // the image loaded for the requested size
  QIcon everySize;  // all images of the group, for a window's icons
};

// The icon of group id at cx x cy pixels: the image of that size, or the nearest one scaled.
// Null when the group is missing or none of its images can be read.
HICON FwLoadIcon(UINT id, int cx, int cy);

// One image of an .ico file: palettised 1, 4 or 8 bits per pixel, 32 bits, or PNG. Pixels
// whose AND-mask bit is set are transparent. nullopt for a malformed or unsupported file.
std::optional<QImage> FwDecodeIcoImage(std::span<const unsigned char> ico, int cx, int cy);
// Every image of an .ico file.
QIcon FwDecodeIcoFile(std::span<const unsigned char> ico);

// Reads a system metric: icon sizes.
int GetSystemMetrics(int nIndex);
