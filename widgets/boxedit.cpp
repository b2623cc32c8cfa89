// SPDX-License-Identifier: MIT
#include "boxedit.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>

namespace quarnel {

namespace {

// Narrower than this and the text would no longer read as the box's font.
constexpr int narrowest = 80;

} // namespace

qreal BoxEdit::lineHeight() const {
    // As the box's own layout makes its lines: measured on its first line once laid out.
    const QTextBlock first = document()->firstBlock();
    (void)blockBoundingRect(first); // lays the block out
    if (first.layout() && first.layout()->lineCount() > 0)
        return first.layout()->lineAt(0).height();
    return QFontMetricsF(font()).height();
}

BoxEdit::BoxEdit(QWidget* parent) : QPlainTextEdit(parent) {
    // The strip below the last whole line is the box's own: filled as its text area.
    setAutoFillBackground(true);
    matchBackground();
}

void BoxEdit::matchBackground() {
    QPalette p = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Window, p.color(group, QPalette::Base));
    if (p != palette())
        setPalette(p);
}

bool BoxEdit::isOneLine() const {
    const int usable = height() - 2 * frameWidth() - 2 * int(document()->documentMargin());
    return usable < 2 * int(std::ceil(QFontMetricsF(font()).height()));
}

void BoxEdit::showText(const QString& text) {
    setPlainText(text);
    fit();
}

void BoxEdit::fit() {
    if (m_fitting)
        return;
    m_fitting = true;
    const int margin = int(std::ceil(document()->documentMargin()));
    const QString text = toPlainText();
    bool whole = true;
    const bool oneLine = isOneLine();
    setLineWrapMode(oneLine ? NoWrap : WidgetWidth);
    if (oneLine) {
        setLineWrapMode(NoWrap);
        QFont shown = font();
        shown.setStretch(QFont::AnyStretch);
        const qreal room = width() - 2 * frameWidth() - 2 * margin - cursorWidth() - 1;
        const qreal wide = QFontMetricsF(shown).horizontalAdvance(text);
        int stretch = 100;
        if (wide > room && wide > 0) {
            stretch = int(std::floor(100 * room / wide));
            if (stretch < narrowest) {
                stretch = 100; // too long to narrow: cut, and whole in the tool tip
                whole = false;
            }
        }
        shown.setStretch(stretch == 100 ? QFont::AnyStretch : stretch);
        if (shown != font())
            setFont(shown);
    }
    // Whole lines only: what is left below them is no part of the text area.
    const qreal line = lineHeight();
    const int usable = height() - 2 * frameWidth() - 2 * margin;
    const int spare =
        line > 0 && usable > line ? int(usable - std::floor(usable / line) * line) : 0;
    setViewportMargins(0, 0, 0, spare);
    if (!oneLine)
        whole = document()->size().height() * line <= usable - spare + 0.5;
    setToolTip(whole || text.isEmpty() ? QString() : text);
    m_fitting = false;
}

void BoxEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void BoxEdit::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange && !m_fitting)
        fit();
    if (event->type() == QEvent::PaletteChange)
        matchBackground();
}

} // namespace quarnel
