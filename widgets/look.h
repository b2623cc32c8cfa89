// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"

#include <QColor>
#include <QPalette>
#include <QRect>

class QMessageBox;
class QWidget;

namespace quarnel {

// The windows are laid out in twips, 1440 to the inch: 15 to a pixel at 96 dots per inch.
// Qt's device-independent pixels are that 96-dpi pixel, so high-DPI screens scale it.
[[nodiscard]] constexpr int twips(int value) {
    return value / 15;
}
[[nodiscard]] constexpr QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

inline constexpr QColor mainBackground{0xE0, 0xE0, 0xE0};

// The one light palette of every window, whatever the desktop's theme: made from fixed
// colours, not asked of the style, which under a dark platform theme answers with the
// theme's dark palette.
[[nodiscard]] QPalette lightPalette();

// The program's look on every desktop: the Fusion style with the light palette, for the
// message boxes and dialogs as much as for the windows.
void applyLook();

// Loads the program's translation and Qt's own (for the buttons of message boxes and
// dialogs) for the default locale, the user's unless a test sets another.
void installTranslations();

// Gives a window a fixed size, a caption with only a close button, the light palette and
// the font its layout was measured for, whatever the desktop's theme and font settings.
void setUpFixedWindow(QWidget* window, int widthTwips, int heightTwips);

// Where a window of size (its frame not counted) goes beside main, so that it covers none
// of main: to its right where the screen has room, else to its left, else on the side with
// more room, narrowed to that room down to minWidth; always inside the screen's free area.
[[nodiscard]] QRect placeBeside(const QWidget* main, QSize size, int minWidth);

// Opens a warning box over window, modal to it alone and deleted once closed: no nested
// event loop, so whatever comes next finds it open.
QMessageBox* openWarning(QWidget* window, const QString& text, const char* objectName);

// The captions of the six fields, as the main window labels its boxes.
[[nodiscard]] QString fieldCaption(Field field);

} // namespace quarnel
