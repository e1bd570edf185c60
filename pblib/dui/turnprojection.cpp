#include "pblib/dui/turnprojection.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "pblib/dui/surface.h"

namespace DUI {

namespace {

const double kPi = 3.14159265358979323846;

// Where a screen column reads the page: one page column (between two pixels), seen at one
// depth, so its rows are the page's rows scaled about the horizontal centre line.
struct Column {
    bool seen;
    int x0;          // left source pixel; x0 + 1 is the right one
    DWORD weightX;   // of the right pixel, 0..256
    float rowScale;  // page rows per screen row (1 / the perspective factor)
};

// a and b mixed with weight (0..256) of b, two channels at a time, rounded.
inline DWORD Mix(DWORD a, DWORD b, DWORD weight)
{
    DWORD keep = 256 - weight;
    DWORD redBlue = (((a & 0x00FF00FF) * keep + (b & 0x00FF00FF) * weight + 0x00800080) >> 8) & 0x00FF00FF;
    DWORD alphaGreen =
        ((((a >> 8) & 0x00FF00FF) * keep + ((b >> 8) & 0x00FF00FF) * weight + 0x00800080) >> 8) & 0x00FF00FF;
    return redBlue | (alphaGreen << 8);
}

bool MakeRoom(TurnedPage &turned, SIZE size)
{
    if (turned.pixels && turned.pixels->Width() >= size.cx && turned.pixels->Height() >= size.cy)
        return true;
    int width = std::max<int>(size.cx, turned.pixels ? turned.pixels->Width() : 0);
    int height = std::max<int>(size.cy, turned.pixels ? turned.pixels->Height() : 0);
    turned.pixels.reset(new Surface(width, height));
    return turned.pixels->IsValid();
}

}  // namespace

bool ProjectTurnedPage(const Surface &page, float degrees, float depth, float viewer, TurnedPage &turned)
{
    turned.size = SIZE{0, 0};
    const int width = page.Width(), height = page.Height();
    const double c = cos(degrees * kPi / 180), s = sin(degrees * kPi / 180);
    if (fabs(c) < 1e-6 || viewer <= 0)
        return true;
    const double halfWidth = width / 2.0, halfHeight = height / 2.0, eye = viewer, back = viewer + depth;
    auto factor = [&](double x) { return eye / (back + x * s); };  // x from the centre line
    // The page's outline on the screen, one pixel wider for the antialiased edges.
    double leftEdge = halfWidth - halfWidth * c * factor(-halfWidth);
    double rightEdge = halfWidth + halfWidth * c * factor(halfWidth);
    double tallest = halfHeight * std::max(factor(-halfWidth), factor(halfWidth));
    int left = static_cast<int>(floor(std::min(leftEdge, rightEdge))) - 1;
    int right = static_cast<int>(ceil(std::max(leftEdge, rightEdge))) + 1;
    int top = static_cast<int>(floor(halfHeight - tallest)) - 1;
    int bottom = static_cast<int>(ceil(halfHeight + tallest)) + 1;
    SIZE size = {right - left, bottom - top};
    if (!MakeRoom(turned, size))
        return false;
    turned.size = size;
    turned.origin = POINT{left, top};

    std::vector<Column> columns(size.cx);
    for (int x = left; x < right; ++x) {
        Column &column = columns[x - left];
        double d = x + 0.5 - halfWidth;  // a pixel's centre, inverted through the projection
        double pageX = d * back / (c * eye - d * s);
        double f = factor(pageX), u = pageX + halfWidth - 0.5;
        column.seen = f > 0 && u > -1 && u < width;
        if (!column.seen)
            continue;
        double x0 = floor(u);
        column.x0 = static_cast<int>(x0);
        column.weightX = static_cast<DWORD>(lround((u - x0) * 256));
        column.rowScale = static_cast<float>(1 / f);
    }

    GdiFlush();
    const DWORD *source = page.Bits();
    auto at = [&](int x, int y) -> DWORD {
        return x >= 0 && x < width && y >= 0 && y < height ? source[y * width + x] : 0;
    };
    Surface &target = *turned.pixels;
    for (int y = top; y < bottom; ++y) {
        DWORD *out = target.Bits() + (y - top) * target.Width();
        memset(out, 0, size.cx * sizeof(DWORD));
        float fromCentre = static_cast<float>(y + 0.5 - halfHeight), middle = static_cast<float>(halfHeight - 0.5);
        for (int i = 0; i < size.cx; ++i) {
            const Column &column = columns[i];
            if (!column.seen)
                continue;
            float v = fromCentre * column.rowScale + middle;
            if (v <= -1 || v >= height)
                continue;
            int row = static_cast<int>(v + 1) - 1;  // floor for v > -1
            DWORD weightY = static_cast<DWORD>((v - row) * 256 + 0.5f);
            int x0 = column.x0;
            DWORD p00, p10, p01, p11;
            if (x0 >= 0 && x0 + 1 < width && row >= 0 && row + 1 < height) {  // inside: no edge to fade
                const DWORD *p = source + row * width + x0;
                p00 = p[0], p10 = p[1], p01 = p[width], p11 = p[width + 1];
            } else {
                p00 = at(x0, row), p10 = at(x0 + 1, row), p01 = at(x0, row + 1), p11 = at(x0 + 1, row + 1);
            }
            out[i] = Mix(Mix(p00, p10, column.weightX), Mix(p01, p11, column.weightX), weightY);
        }
    }
    return true;
}

}  // namespace DUI
