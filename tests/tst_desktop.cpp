// SPDX-License-Identifier: MIT
// What a desktop user relies on beyond the mouse: names a screen reader can say, tool
// tips, the palette under a dark theme, Ctrl+C of a record, and a keyboard-only session.
#include "about/frmabout.h"
#include "app/form1.h"
#include "boxanswer.h"
#include "search/form2.h"
#include "testsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Asks the accessibility interface, as a screen reader would, instead of reading a widget
// property, so names Qt derives itself count too. A widget without an interface, or a null one,
// gives a marker string that no expected name equals, so the comparison fails with a readable
// message.
QString accessibleText(QWidget* widget, QAccessible::Text what) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(what) : QStringLiteral("<no interface>");
}

} // namespace

// Each test builds its own Form1 on the three-record fixture (Alpha, Beta, Gamma) and reaches the
// controls by object name, so renaming a control breaks the lookups here. The clipboard and the
// application palette are shared by the whole process, and tests that use them set them first.
class TestDesktop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { quietOffscreenPlatform(); }
    void accessibleNames_data();
    void accessibleNames();
    void boxesSayTheirText();
    void otherWindowsAreNamed();
    void windowsCarryTheIcon();
    void lightUnderADarkTheme();
    void copyRecord();
    void keyboardOnly();
};

void TestDesktop::accessibleNames_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("toolTip");
    // A null string compares equal to an empty tool tip, so these rows also check that the control
    // has no tip.
    const QString none;
    QTest::newRow("Text1") << QStringLiteral("Text1") << QStringLiteral("Game Name") << none;
    QTest::newRow("Text2") << QStringLiteral("Text2") << QStringLiteral("Creator") << none;
    QTest::newRow("Text3") << QStringLiteral("Text3") << QStringLiteral("Known Problem") << none;
    QTest::newRow("Text4") << QStringLiteral("Text4") << QStringLiteral("How to fix it") << none;
    QTest::newRow("Text5") << QStringLiteral("Text5") << QStringLiteral("Sound") << none;
    QTest::newRow("Text6") << QStringLiteral("Text6") << QStringLiteral("Date") << none;
    QTest::newRow("Text7") << QStringLiteral("Text7") << QStringLiteral("Description") << none;
    QTest::newRow("Text8") << QStringLiteral("Text8") << QStringLiteral("Search text") << none;
    QTest::newRow("List1") << QStringLiteral("List1") << QStringLiteral("Games") << none;
    // For the four record buttons the same words serve as name and tip, since a caption such as
    // "<" says little when read aloud.
    for (const auto& [button, what] :
         {std::pair{"Command4", "First record"}, std::pair{"Command3", "Previous record"},
          std::pair{"Command2", "Next record"}, std::pair{"Command1", "Last record"}}) {
        QTest::newRow(button) << QString::fromLatin1(button) << QString::fromLatin1(what)
                              << QString::fromLatin1(what);
    }
    QTest::newRow("Command5") << QStringLiteral("Command5") << QStringLiteral("Search") << none;
    QTest::newRow("Command6") << QStringLiteral("Command6") << QStringLiteral("About") << none;
}

void TestDesktop::accessibleNames() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, toolTip);
    Form1 w(fixture("three_records.txt"));
    auto* widget = w.findChild<QWidget*>(control);
    QVERIFY(widget);
    QCOMPARE(accessibleText(widget, QAccessible::Name), name);
    QCOMPARE(widget->toolTip(), toolTip);
}

// A text box's content is read through its text interface, separately from its name. Command1 goes
// to the last of the three records, so the creator read back is Gamma's.
void TestDesktop::boxesSayTheirText() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    auto* creator = w.findChild<QPlainTextEdit*>(QStringLiteral("Text2"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(creator);
    // QVERIFY leaves the test when it fails, so the next line never goes through a null interface.
    QVERIFY(iface && iface->textInterface());
    QCOMPARE(iface->textInterface()->text(0, iface->textInterface()->characterCount()),
             QStringLiteral("C Co"));
}

void TestDesktop::otherWindowsAreNamed() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command6")), Qt::LeftButton);
    QVERIFY(w.aboutWindow());
    auto* credits = w.aboutWindow()->findChild<QWidget*>(QStringLiteral("Text1"));
    QCOMPARE(accessibleText(credits, QAccessible::Name), QStringLiteral("Credits"));
    // The credits themselves can be read, while the box takes no focus and no input.
    const QString told = accessibleText(credits, QAccessible::Description);
    QVERIFY2(told.contains(QStringLiteral("Quarnel Database")), qPrintable(told));
    // A lower bound on the length, so that the title alone does not pass for the whole credits.
    QVERIFY2(told.size() > 200, qPrintable(told));
    QCOMPARE(credits->focusPolicy(), Qt::NoFocus);
    // The results window is already there to be asked, though no search has been made.
    QCOMPARE(accessibleText(w.resultsWindow()->findChild<QWidget*>(QStringLiteral("List1")),
                            QAccessible::Name),
             QStringLiteral("Search results"));
}

void TestDesktop::windowsCarryTheIcon() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command6")), Qt::LeftButton);
    // The casts give the list a single element type; the three window classes could not be deduced
    // together.
    for (const QWidget* window :
         {static_cast<QWidget*>(&w), static_cast<QWidget*>(w.resultsWindow()),
          static_cast<QWidget*>(w.aboutWindow())}) {
        // A null icon has no sizes and fails. A window without an icon of its own reports the
        // application's, which passes as well.
        const QList<QSize> sizes = window->windowIcon().availableSizes();
        QVERIFY2(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(256, 256)),
                 qPrintable(window->objectName()));
    }
}

void TestDesktop::lightUnderADarkTheme() {
    const QPalette saved = QApplication::palette();
    QPalette dark;
    // Grounds of lightness 32 and text of 238: a window that took these over would fail both the
    // "> 200" and the "< 80" checks below.
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        dark.setColor(role, QColor(0x20, 0x20, 0x20));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xEE, 0xEE, 0xEE));
    QApplication::setPalette(dark);

    {
        // Built after the dark palette is set, so the window meets it from construction on; the
        // block destroys the window before the saved palette returns.
        Form1 w(fixture("three_records.txt"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* box = w.findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
        auto* label = w.findChild<QWidget*>(QStringLiteral("Label1"));
        QCOMPARE(w.palette().color(QPalette::Window), QColor(0xE0, 0xE0, 0xE0));
        QVERIFY(box->palette().color(QPalette::Base).lightness() > 200);
        QVERIFY(box->palette().color(QPalette::Text).lightness() < 80);
        QVERIFY(label->palette().color(QPalette::WindowText).lightness() < 80);

        // What is drawn: grey behind the labels, a light box, dark caption text.
        const QImage shot = w.grab().toImage();
        QCOMPARE(shot.pixelColor(2, 2), QColor(0xE0, 0xE0, 0xE0));
        // Four pixels in from the bottom right corner, clear of the frame and away from where text
        // starts. geometry() is relative to the parent, so using it in the window's picture relies
        // on the box lying directly in the window.
        const QPoint inBox = box->geometry().bottomRight() - QPoint(4, 4);
        QVERIFY(shot.pixelColor(inBox).lightness() > 200);
        int darkPixels = 0;
        // Each comparison adds 0 or 1. The 0xE0 ground has lightness 224 and adds nothing, so only
        // the caption's strokes count.
        for (int y = label->y(); y < label->y() + label->height(); ++y)
            for (int x = label->x(); x < label->x() + label->width(); ++x)
                darkPixels += shot.pixelColor(x, y).lightness() < 100;
        QVERIFY(darkPixels > 10);

        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command6")), Qt::LeftButton);
        // The About window has its own ground, pure black, which is neither the main window's grey
        // nor the theme's 0x20.
        QCOMPARE(w.aboutWindow()->palette().color(QPalette::Window), QColor(Qt::black));
    }
    QApplication::setPalette(saved);
}

void TestDesktop::copyRecord() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* list = w.findChild<QListView*>(QStringLiteral("List1"));
    // A known text shows that a copy with nothing selected leaves the clipboard alone instead of
    // emptying it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    list->setFocus();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before")); // nothing selected

    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    // Six fields in the order of Text1 to Text6, joined by tabs, with no line end.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("Gamma\tC Co\tC problem\tC fix\tC sound\t1993"));
}

void TestDesktop::keyboardOnly() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Starts with the widget that has the focus, so no Tab is sent if it is already the one
    // wanted. The limit of 20 turns a control that cannot be reached, or a box that keeps Tab for
    // itself, into a failure instead of an endless loop.
    const auto tabTo = [](const QString& name) {
        for (int i = 0; i < 20; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus)
                return false;
            if (focus->objectName() == name)
                return true;
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        return false;
    };

    // Tabbing into the list puts the focus on its first name; the first Down selects that
    // name, the next moves on.
    QVERIFY(tabTo(QStringLiteral("List1")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(w.findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->toPlainText(),
             QStringLiteral("Alpha"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(w.findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->toPlainText(),
             QStringLiteral("Beta"));

    QVERIFY(tabTo(QStringLiteral("Command3"))); // "<" by keyboard
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // Rows count from 0: Beta was row 1, so one step back is Alpha.
    QCOMPARE(w.selectedRow(), 0);

    QVERIFY(tabTo(QStringLiteral("Text8")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Gam"));
    // Arranged before the Return that starts the search, because the box has to be answered while
    // that key is still being handled; the results are expected right after it.
    whenBoxOpens([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }); // OK by keyboard
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(w.resultsWindow()->isVisible());
    auto* results = w.resultsWindow()->findChild<QListView*>(QStringLiteral("List1"));
    results->setFocus();
    QTest::keyClick(results, Qt::Key_Down);
    // The only step down in the results selects Gamma by its row in the catalogue, 2, not by its
    // place among the results.
    QCOMPARE(w.selectedRow(), 2);
    QTest::keyClick(results, Qt::Key_Escape);
    QVERIFY(!w.resultsWindow()->isVisible());

    // focusWidget() belongs to the active window, so the main window must be active again before
    // tabbing; Text1 then gives a known starting point.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.findChild<QWidget*>(QStringLiteral("Text1"))->setFocus();
    QVERIFY(tabTo(QStringLiteral("Command6")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(w.aboutWindow() && w.aboutWindow()->isVisible());
    QTest::keyClick(w.aboutWindow(), Qt::Key_Escape);
    // Unlike the results window, which is only hidden, the About window is gone after Esc and its
    // pointer becomes null. That may take a turn of the event loop, hence the retrying check.
    QTRY_VERIFY(!w.aboutWindow());
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
