// Images for skins and icons as premultiplied 32-bit surfaces, and PNG output.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "pblib/dui/gdiplus.h"
#include "pblib/dui/surface.h"

namespace DUI {

typedef std::shared_ptr<Surface> ImagePtr;

// PNG, BMP, JPEG ... in memory; null when the bytes are no image.
ImagePtr DecodeImage(const std::string &bytes);
// The icon with its alpha channel (or its mask when it has none); null on failure.
ImagePtr BitmapFromIcon(HICON icon);
bool SaveBitmapAsPng(Gdiplus::Bitmap &bitmap, const std::wstring &path);

}  // namespace DUI
