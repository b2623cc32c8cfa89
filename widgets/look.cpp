// SPDX-License-Identifier: MIT
#include "look.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

namespace quarnel {

void setUpFixedWindow(QWidget* window, int widthTwips, int heightTwips) {
    window->setWindowFlags((window->windowFlags() & Qt::WindowType_Mask) | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    window->setFixedSize(twips(widthTwips), twips(heightTwips));

    // A dark desktop theme would otherwise leave light-grey windows with light text.
    window->setPalette(QApplication::style()->standardPalette());

    // Sized in pixels, not points: the boxes are sized in pixels, so the text must follow
    // them rather than the desktop's dots-per-inch setting.
    QFont font = window->font();
    font.setPixelSize(10);
    window->setFont(font);
}

} // namespace quarnel
