// SPDX-License-Identifier: MIT
#pragma once

#include <QPlainTextEdit>

namespace quarnel {

// A box of a record's field. It shows only whole lines: the space left below the last
// line that fits is kept empty, never half a line. A box one line high does not wrap, and
// a text a little wider than the box (a date such as "21.02.2001") is drawn up to a fifth
// narrower so that it shows whole. A text the box cannot show whole is its tool tip.
class BoxEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit BoxEdit(QWidget* parent = nullptr);

    // Shows text as the box's whole content.
    void showText(const QString& text);
    // Whether the box is one line high.
    [[nodiscard]] bool isOneLine() const;
    // The narrowing applied to the text shown, in percent of its width (100: none).
    [[nodiscard]] int narrowing() const { return font().stretch() ? font().stretch() : 100; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();
    void matchBackground();
    [[nodiscard]] qreal lineHeight() const;

    bool m_fitting = false;
};

} // namespace quarnel
