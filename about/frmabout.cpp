// SPDX-License-Identifier: MIT
#include "frmabout.h"

#include "credits.h"
#include "widgets/look.h"

#include <QLabel>
#include <QShortcut>
#include <QTimer>
#include <cmath>

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(tr("About"));
    setAttribute(Qt::WA_DeleteOnClose); // reopening starts the credits from the beginning
    quarnel::setUpFixedWindow(this, 5730, 3555);
    setModal(false);

    QPalette pal = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, Qt::black);
        pal.setColor(group, QPalette::WindowText, Qt::white);
    }
    setPalette(pal);
    setAutoFillBackground(true);

    // The \r\n line ends are the text's own; a label breaks lines at \n alone.
    QString shown = quarnel::creditsText();
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Text1 = new QLabel(shown, this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setTextFormat(Qt::PlainText);
    Text1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Text1->setWordWrap(true);
    Text1->setFocusPolicy(Qt::NoFocus);
    Text1->setTextInteractionFlags(Qt::NoTextInteraction);
    Text1->setEnabled(false); // takes no focus, no click and no selection
    Text1->setAccessibleName(tr("Credits"));
    // The name says what the box is; a screen reader reads the credits themselves here.
    Text1->setAccessibleDescription(shown);
    placeCredits();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(tickMilliseconds);
    connect(Timer1, &QTimer::timeout, this, &frmAbout::scrollStep);
    Timer1->start();

    // Esc closes a dialog already; Ctrl+W as in any other window.
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

float frmAbout::outerHeightTwips() const {
    return float(frameGeometry().height() * 15);
}

void frmAbout::scrollStep() {
    m_top -= step;
    if (m_top < -m_height - goneAbove)
        m_top = outerHeightTwips() + restartBelow;
    placeCredits();
}

void frmAbout::placeCredits() {
    Text1->setGeometry(quarnel::twips(240), int(std::lround(m_top / 15.0f)), quarnel::twips(5415),
                       int(std::lround(m_height / 15.0f)));
}
