// SPDX-License-Identifier: MIT
#pragma once

// Which captions of a window's labels and buttons do not fit them, in any language.

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

inline QStringList captionsThatDoNotFit(const QWidget& window) {
    QStringList out;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        const QFontMetrics fm(label->font());
        if (fm.horizontalAdvance(label->text()) > label->width() || fm.height() > label->height())
            out << label->objectName() + QLatin1Char(' ') + label->text();
    }
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        const QFontMetrics fm(button->font());
        if (fm.horizontalAdvance(button->text()) + 8 > button->width() ||
            fm.height() > button->height())
            out << button->objectName() + QLatin1Char(' ') + button->text();
    }
    return out;
}
