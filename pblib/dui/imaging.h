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
// Bilinear scaling of the source part of an image that samples only inside it, so parts of a
// skin keep clean edges where they meet; null when there is no memory.
std::unique_ptr<Surface> ScaleSmoothly(const Surface &image, const RECT &source, int width, int height);
// An image of framesAcross x framesDown equal frames with each frame scaled on its own to frame
// (no frame bleeds into its neighbour); null when there is no memory.
ImagePtr ScaleFrames(const Surface &image, int framesAcross, int framesDown, SIZE frame);

}  // namespace DUI
