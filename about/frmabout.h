// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QLabel;
class QTimer;

// The About window: the credits rise slowly on black and start again from below once
// they have left the window at the top.
class frmAbout : public QDialog {
    Q_OBJECT

public:
    // The window's own units: the design geometry below is in twips, and the window's
    // stored scale (0, 0, 1.064904, 1.448818) is taken as one unit to a twip, so the
    // credits map onto the screen like every other control, 15 units to a pixel.
    static constexpr float designTop = 3360.0f;
    static constexpr float step = 5.0f;
    static constexpr float goneAbove = 500.0f;
    static constexpr float restartBelow = 500.0f;
    // About 20 pixels a second at 96 dots per inch: 5 twips every 16 ms.
    static constexpr int tickMilliseconds = 16;

    explicit frmAbout(QWidget* parent = nullptr);

    [[nodiscard]] float creditsTop() const { return m_top; }
    [[nodiscard]] float creditsHeight() const { return m_height; }
    // The window's outer height, frame and caption included, in twips.
    [[nodiscard]] float outerHeightTwips() const;

    // One tick of the scroll; the timer calls it, tests call it directly.
    void scrollStep();

private:
    void placeCredits();

    QLabel* Text1 = nullptr;
    QTimer* Timer1 = nullptr;
    float m_top = designTop;
    float m_height = 5655.0f;
};
