/*
 * Captures a window's pixels from the screen into a 24-bit BMP file. SaveWindowShot forces a
 * repaint and waits, then copies the window's screen rectangle into a memory bitmap with BitBlt.
 * It reads the pixels back as bottom-up rows with GetDIBits and passes those rows to WriteBmp,
 * which writes the file and info headers in front of them. Any failed step returns false, and the
 * GDI objects are released before the file is written.
 */
#include "screenshot.h"

#include <cstdio>
#include <vector>

namespace e2e {

namespace {

// Writes the two headers and then the rows unchanged, so the rows must already be bottom-up and
// padded to four-byte lines, as SaveWindowShot produces them.
bool WriteBmp(const std::string& path, int width, int height, const std::vector<char>& rows) {
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;  // positive: bottom-up rows, as GetDIBits gave them
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(rows.size());

    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    // Pixels start right after the two headers, with no palette between them, since 24-bit BI_RGB
    // uses none.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + info.biSizeImage;

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(&file, sizeof file, 1, f) == 1 &&
              std::fwrite(&info, sizeof info, 1, f) == 1 &&
              std::fwrite(rows.data(), 1, rows.size(), f) == rows.size();
    // Closing is checked as well, because buffered bytes may only fail to reach the disk at
    // fclose.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

bool SaveWindowShot(HWND window, const std::string& path) {
    // The box may have been found between its creation and its first paint.
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Gives the repaint time to reach the screen before its pixels are copied.
    Sleep(300);

    RECT r;
    if (!GetWindowRect(window, &r))
        return false;
    int width = r.right - r.left;
    int height = r.bottom - r.top;
    if (width <= 0 || height <= 0)
        return false;

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // CAPTUREBLT also copies layered windows drawn over the area.
    bool ok = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
    // The bitmap is deselected before GetDIBits, which requires that it not be selected into a
    // device context.
    SelectObject(memory, old);

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // Rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes, which rounds up to
    // 16.
    size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    std::vector<char> rows(stride * height);
    ok = ok && GetDIBits(memory, bitmap, 0, height, rows.data(), &info, DIB_RGB_COLORS) == height;

    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok && WriteBmp(path, width, height, rows);
}

}  // namespace e2e
