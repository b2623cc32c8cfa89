// SPDX-License-Identifier: MIT
#include "about/credits.h"
#include "about/frmabout.h"
#include "app/form1.h"
#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {} // namespace

// Presses the About button of a real main window and checks the window that opens: its credits
// text, its look, how the credits scroll, and what closing or pressing again does. Each test
// builds its own Form1 from a fixture, and pressAbout() and credits() find the widgets by object
// name, so renaming one breaks the tests. Positions are in twips, 15 to a pixel, while the label's
// own y() is in pixels. scrollStep() stops the window's timer and steps by hand;
// reopenStartsFromTheDesignPosition() lets the timer run.
class TestAbout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { quietOffscreenPlatform(); }
    void creditsText();
    void window();
    void scrollStep_data();
    void scrollStep();
    void oneWindowForTwoPresses();
    void reopenStartsFromTheDesignPosition();
    void creditsTakeNoFocusOrClick();

private:
    // The click is handled before mouseClick returns, so aboutWindow() is asked after the button
    // has done its work.
    static frmAbout* pressAbout(Form1& w) {
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command6")), Qt::LeftButton);
        return w.aboutWindow();
    }
    static QLabel* credits(const frmAbout* about) {
        return about->findChild<QLabel*>(QStringLiteral("Text1"));
    }
};

void TestAbout::creditsText() {
    const QString text = quarnel::creditsText();
    QVERIFY(text.endsWith(QLatin1String("\r\n")));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // Splitting a text that ends with its separator leaves one empty piece at the end. Taken off
    // here, it does not count among the 28 lines.
    QCOMPARE(lines.takeLast(), QString()); // after the last CR LF
    QCOMPARE(lines.size(), 28);
    for (const QString& line : lines)
        QVERIFY2(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')),
                 qPrintable(line));
    QVERIFY(lines[0].endsWith(QLatin1String("       ")));
    QCOMPARE(lines[1], QStringLiteral(" "));
    QCOMPARE(lines[2], QStringLiteral("Version 1.0  "));
    QCOMPARE(lines[4], QStringLiteral("Credits:"));
    QCOMPARE(lines[5], QStringLiteral("Programming: "));
    QCOMPARE(lines[8], QStringLiteral("Special Thanks To:"));
    QCOMPARE(lines[11], QStringLiteral("Support and help:"));
    for (const int empty : {3, 7, 10, 19})
        QCOMPARE(lines[empty], QString());
    QVERIFY(lines[27].contains(QLatin1String("example.org")));
}

void TestAbout::window() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    frmAbout* about = pressAbout(w);
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QCOMPARE(about->windowTitle(), QStringLiteral("About"));
    QCOMPARE(about->size(), QSize(382, 237));
    // Equal smallest and largest sizes mean that the user cannot resize the window.
    QCOMPARE(about->minimumSize(), about->maximumSize());
    QVERIFY(!about->isModal());
    QVERIFY(!(about->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(about->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(about->palette().color(QPalette::Window), QColor(Qt::black));

    QLabel* text = credits(about);
    // The Disabled colours are the ones that matter, because the label is a disabled widget and is
    // painted with that group.
    QCOMPARE(text->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(Qt::white));
    QVERIFY(text->alignment() & Qt::AlignHCenter);
    QCOMPARE(text->text().count(QLatin1Char('\n')), 28);

    // The image shows white text on black: the credits are drawn, not just stored.
    const QImage shot = about->grab().toImage();
    // Looks from the label's top down and counts light pixels. A few would not prove that text was
    // drawn, so more than 20 are asked for.
    int white = 0;
    for (int y = text->y(); y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            white += qGray(shot.pixel(x, y)) > 200;
    QVERIFY(white > 20);
    QCOMPARE(shot.pixelColor(2, 2), QColor(Qt::black));
}

void TestAbout::scrollStep_data() {
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("restarted");
    // From 3360, -5 a tick: 1903 ticks reach exactly -Height - 500 = -6155.
    QTest::newRow("one tick") << 1 << false;
    // 3360 - 5 * 1903 = -6155 is still allowed; the next tick would give -6160, past the boundary,
    // and starts the credits again from below.
    QTest::newRow("exactly at the boundary") << 1903 << false;
    QTest::newRow("one step past it") << 1904 << true;
}

void TestAbout::scrollStep() {
    QFETCH(int, ticks);
    QFETCH(bool, restarted);

    Form1 w(fixture("three_records.txt"));
    w.show();
    frmAbout* about = pressAbout(w);
    // The steps are the test's alone: the window's own timer would add ticks of its own
    // while the window comes up, as many as the machine's load lets through.
    QVERIFY(about->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
    about->findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QCOMPARE(about->creditsTop(), frmAbout::designTop);
    QCOMPARE(about->creditsHeight(), 5655.0f);
    // 3360 twips / 15 = 224 pixels.
    QCOMPARE(credits(about)->y(), 224);

    for (int i = 0; i < ticks; ++i)
        about->scrollStep();
    const float expected =
        restarted ? about->outerHeightTwips() + 500.0f : frmAbout::designTop - 5.0f * float(ticks);
    QCOMPARE(about->creditsTop(), expected);
    if (restarted) {
        // Placed below the bottom edge, then it rises again.
        QVERIFY(credits(about)->y() >= about->height());
        about->scrollStep();
        QCOMPARE(about->creditsTop(), expected - 5.0f);
    } else {
        // After one tick 3355 / 15 = 223.67, so the label is still at 224; after 1903 ticks -6155
        // / 15 = -410.33 puts it at -410.
        QCOMPARE(credits(about)->y(), qRound(expected / 15.0f));
    }
}

void TestAbout::oneWindowForTwoPresses() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    frmAbout* first = pressAbout(w);
    QVERIFY(QTest::qWaitForWindowExposed(first));
    frmAbout* second = pressAbout(w);
    QCOMPARE(second, first);
    QCOMPARE(w.findChildren<frmAbout*>().size(), 1);
    QVERIFY(first->isVisible());
}

void TestAbout::reopenStartsFromTheDesignPosition() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    frmAbout* about = pressAbout(w);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    // The real timer moves the credits too.
    QTRY_VERIFY(about->creditsTop() < frmAbout::designTop);
    // A QPointer turns null when its object is destroyed, which tells a deleted window from a
    // hidden one. The deletion may wait for the event loop, hence QTRY_VERIFY.
    QPointer<frmAbout> closed = about;
    QVERIFY(about->close());
    QTRY_VERIFY(closed.isNull()); // the timer goes with the window

    frmAbout* again = pressAbout(w);
    QVERIFY(again);
    QCOMPARE(again->creditsTop(), frmAbout::designTop);
}

void TestAbout::creditsTakeNoFocusOrClick() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    frmAbout* about = pressAbout(w);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    about->activateWindow();
    QLabel* text = credits(about);
    // Near the label's top, not its middle: at 5655 twips the label is 377 pixels high and starts
    // near 224 in a window of 237, so its middle lies outside the window.
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(text->width() / 2, 5));
    QVERIFY(!text->hasFocus());
    QVERIFY(!text->isEnabled());
    QCOMPARE(text->focusPolicy(), Qt::NoFocus);
    QVERIFY(!text->hasSelectedText());
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
