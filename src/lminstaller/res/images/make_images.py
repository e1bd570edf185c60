#!/usr/bin/env python3
"""Draws the installer window's skin images and the application icon with ImageMagick.

Run from anywhere: python3 make_images.py. Every image has the exact pixel size and frame
count the skin table of the UI definition expects; state frames are normal, hover, pushed,
disabled (the check box: four unchecked frames, then four checked ones).
"""
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BLUE = '#1686F9'
LIGHT_BLUE = '#3ca3f8'
DARK_BLUE = '#0e65ad'
# Reproducible files: no timestamps or other text chunks.
PNG_OUT = ['-strip', '-depth', '8', '-define', 'png:exclude-chunks=date,time,tEXt,zTXt',
           '-define', 'png:color-type=6']


def convert(*args):
    subprocess.run(['convert', *args], check=True)


def save(name, *drawing):
    convert(*drawing, *PNG_OUT, os.path.join(HERE, name))


def canvas(width, height):
    return ['-size', f'{width}x{height}', 'xc:none']


def frames(name, width, height, draw_frame, count):
    """Draws count frames side by side; draw_frame(i) gives the ImageMagick arguments of one."""
    with tempfile.TemporaryDirectory() as work:
        parts = []
        for i in range(count):
            part = os.path.join(work, f'{i}.png')
            convert(*canvas(width, height), *draw_frame(i), part)
            parts.append(part)
        convert(*parts, '+append', '-background', 'none', *PNG_OUT, os.path.join(HERE, name))


def shadowed_card(name, size, inset, radius):
    """A white card with rounded corners on a soft shadow, for a nine-grid frame."""
    far = size - inset - 1
    spread = inset - 3
    save(name, *canvas(size, size),
         '-fill', 'rgba(0,0,0,0.30)',
         '-draw', f'roundrectangle {spread},{spread + 1} {size - spread - 1},{size - spread} {radius + 3},{radius + 3}',
         '-channel', 'A', '-blur', '0x2.2', '+channel',
         '-fill', 'white', '-draw', f'roundrectangle {inset},{inset} {far},{far} {radius},{radius}')


def logo(size):
    """Rounded blue square with a white open book and an L: the Lumora mark."""
    s = size / 100.0
    def p(x, y):
        return f'{x * s:.1f},{y * s:.1f}'
    return ['-size', f'{size}x{size}', f'gradient:{LIGHT_BLUE}-{BLUE}', '-alpha', 'set',
            '(', *canvas(size, size), '-fill', 'white',
            '-draw', f'roundrectangle {p(2, 2)} {p(97, 97)} {22 * s:.1f},{22 * s:.1f}', ')',
            '-compose', 'DstIn', '-composite', '-compose', 'Over',
            '-fill', 'rgba(255,255,255,0.95)',
            '-draw', f"polygon {p(22, 34)} {p(47, 40)} {p(47, 78)} {p(22, 72)}",
            '-draw', f"polygon {p(53, 40)} {p(78, 34)} {p(78, 72)} {p(53, 78)}",
            '-fill', BLUE,
            '-draw', f"polygon {p(58, 47)} {p(63, 46)} {p(63, 63)} {p(72, 61)} {p(72, 65)} {p(58, 68)}",
            '-fill', 'rgba(255,255,255,0.85)',
            '-draw', f'circle {p(50, 24)} {p(50, 29)}']


def cross(size, color, thickness):
    m = size * 0.3
    far = size - m - 1
    return ['-stroke', color, '-strokewidth', str(thickness), '-fill', 'none',
            '-draw', f'line {m},{m} {far},{far}', '-draw', f'line {m},{far} {far},{m}']


def main():
    shadowed_card('img_bg_shadow.png', 54, 7, 3)
    shadowed_card('img_bg_msgbox.png', 46, 7, 4)
    save('img_login_logo.png', *logo(100))
    save('img_logo_92.png', *logo(96))

    close_colors = ['#b4b4b4', BLUE, DARK_BLUE, '#e2e2e2']
    frames('img_btn_close.png', 16, 16, lambda i: cross(16, close_colors[i], 1.6), 4)
    frames('img_btn_close_20.png', 20, 20, lambda i: cross(20, close_colors[i], 1.6), 4)

    blue_states = [BLUE, LIGHT_BLUE, DARK_BLUE, '#b5d7fb']
    frames('img_btn.png', 11, 11,
           lambda i: ['-fill', blue_states[i], '-draw', 'roundrectangle 0,0 10,10 4,4'], 4)
    frames('img_btn_blue_28.png', 82, 28,
           lambda i: ['-fill', blue_states[i] if i < 3 else '#f0f2f5',
                      '-draw', 'roundrectangle 0,0 81,27 13.5,13.5'], 4)
    outline = ['#cfcfcf', LIGHT_BLUE, DARK_BLUE, '#e6e6e6']
    inside = ['white', 'white', '#eef6fe', '#fafafa']
    frames('img_btn_tran_28.png', 82, 28,
           lambda i: ['-fill', inside[i], '-stroke', outline[i], '-strokewidth', '1',
                      '-draw', 'roundrectangle 0.5,0.5 80.5,26.5 13,13'], 4)

    edge = ['#dcdfe6', '#a8d1fa', LIGHT_BLUE, '#e8e8e8']
    fill = ['white', 'white', 'white', '#f7f7f7']
    frames('img_edit.png', 32, 32,
           lambda i: ['-fill', fill[i], '-stroke', edge[i], '-strokewidth', '1',
                      '-draw', 'roundrectangle 0.5,0.5 30.5,30.5 4,4'], 4)

    save('img_prog_update_pre.png', '-size', '20x11', 'gradient:#5cb5fb-' + BLUE, '-alpha', 'set',
         '(', *canvas(20, 11), '-fill', 'white', '-draw', 'roundrectangle 0,0 19,10 5,5', ')',
         '-compose', 'DstIn', '-composite')
    save('img_prog_update_nor.png', *canvas(20, 11), '-fill', '#e6ecf3', '-draw', 'roundrectangle 0,0 19,10 5,5')

    # The check box: filled blue boxes with a tick (the look of consent), then empty boxes.
    filled = ['#92c0f7', '#6caff6', '#5ea4ee', '#d2d2d4']
    border = ['#898989', '#6caff6', '#5ea4ee', '#d2d2d4']
    tick = ['-stroke', 'white', '-strokewidth', '1.8', '-fill', 'none', '-draw', 'polyline 3.2,7.2 5.8,9.8 10.8,4.2']
    frames('img_select_agree.png', 14, 14,
           lambda i: (['-fill', filled[i], '-draw', 'roundrectangle 0,0 13,13 2.5,2.5'] + tick) if i < 4 else
                     ['-fill', 'white', '-stroke', border[i - 4], '-strokewidth', '1',
                      '-draw', 'roundrectangle 0.5,0.5 12.5,12.5 2,2'], 8)

    # Thin scrollbar: a 4-pixel bar in each frame; the vertical image's frames go light to dark,
    # the horizontal one's dark to light (top to bottom).
    greys = ['#d4d4d4', '#bebebe', '#aaaaaa']
    frames('img_vscrollbar.png', 18, 6,
           lambda i: ['-fill', greys[i], '-draw', 'roundrectangle 7,0 10,5 1.5,1'], 3)
    with tempfile.TemporaryDirectory() as work:
        parts = []
        for i, grey in enumerate(reversed(greys)):
            part = os.path.join(work, f'{i}.png')
            convert(*canvas(6, 18), '-fill', grey, '-draw', 'roundrectangle 0,7 5,10 1,1.5', part)
            parts.append(part)
        convert(*parts, '-append', '-background', 'none', *PNG_OUT, os.path.join(HERE, 'img_hscrollbar.png'))

    with tempfile.TemporaryDirectory() as work:
        big = os.path.join(work, 'logo.png')
        convert(*logo(256), big)
        convert(big, '-depth', '8', '-define', 'icon:auto-resize=256,128,96,80,72,64,48,32,24,16',
                os.path.join(HERE, 'logo.ico'))


if __name__ == '__main__':
    main()
