// SPDX-License-Identifier: MIT
// Readable under a dark desktop theme: run under Xvfb with Qt's real gtk3 platform theme
// and a dark GTK theme (see tests/CMakeLists.txt), the windows stay light, and every text
// is measured from the pixels the windows paint against what lies behind it.
#include "app/form1.h"
#include "boxanswer.h"
#include "findwindow/findwindow.h"
#include "search/form2.h"
#include "testsupport.h"
#include "widgets/look.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <map>

namespace {

double luminance(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

struct Measured {
    QRgb background = 0;
    double contrast = 0; // of the text, its most distinct pixel, against the background
};

// The background is the commonest colour of the area; the text is what differs most.
Measured measure(QWidget* widget, QRect area = {}) {
    const QImage image = widget->grab(area.isNull() ? widget->rect() : area).toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) & 0xFFFFFF];
    Measured m;
    int most = 0;
    for (const auto& [colour, n] : counts) {
        if (n > most) {
            most = n;
            m.background = colour;
        }
    }
    const double back = luminance(m.background);
    for (const auto& [colour, n] : counts) {
        const double l = luminance(colour);
        m.contrast = std::max(m.contrast, (std::max(l, back) + 0.05) / (std::min(l, back) + 0.05));
    }
    return m;
}

bool light(QRgb c) {
    return luminance(c) > 0.5;
}

} // namespace

class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void textIsReadable_data();
    void textIsReadable();

private:
    QPalette m_themePalette;
};

void TestTheme::initTestCase() {
    // What the desktop asks for, before the program's look: a dark theme, or this test
    // proves nothing.
    m_themePalette = QApplication::palette();
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
             qPrintable(QGuiApplication::platformName()));
    QVERIFY2(!light(m_themePalette.color(QPalette::Window).rgb()),
             "not under a dark theme: run through ctest, which starts it under Xvfb with gtk3");
    quarnel::applyLook();
}

void TestTheme::textIsReadable_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    for (const char* label : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7"})
        QTest::newRow(label) << QStringLiteral("main") << QString(QLatin1String(label));
    for (const char* box : {"Text1", "Text3", "Text6", "Text8"})
        QTest::newRow(box) << QStringLiteral("main") << QString(QLatin1String(box));
    for (const char* button : {"Command1", "Command4", "Command5", "Command6"})
        QTest::newRow(button) << QStringLiteral("main") << QString(QLatin1String(button));
    QTest::newRow("list") << QStringLiteral("main") << QStringLiteral("List1");
    QTest::newRow("results list") << QStringLiteral("results") << QStringLiteral("List1");
    QTest::newRow("message box") << QStringLiteral("box") << QStringLiteral("qt_msgbox_label");
    QTest::newRow("Find window's filter") << QStringLiteral("find") << QStringLiteral("findText");
    QTest::newRow("Find window's count") << QStringLiteral("find") << QStringLiteral("findCount");
}

void TestTheme::textIsReadable() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.selectRecord(1);
    w.findChild<QLineEdit*>(QStringLiteral("Text8"))->setText(QStringLiteral("a"));

    QWidget* widget = nullptr;
    QRect area;
    Measured m;
    if (window == QLatin1String("box")) {
        // The search's message box, measured while it is up.
        whenBoxOpens([&](QMessageBox* box) {
            QTest::qWait(50);
            QWidget* label = box->findChild<QLabel*>(control);
            if (label) {
                m = measure(label);
                widget = label;
            }
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
        QTRY_VERIFY(w.resultsWindow()->isVisible());
        QVERIFY(widget);
    } else {
        QWidget* top = &w;
        if (window == QLatin1String("results")) {
            whenBoxOpens([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
            QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command5")),
                              Qt::LeftButton);
            QTRY_VERIFY(w.resultsWindow()->isVisible());
            top = w.resultsWindow();
        } else if (window == QLatin1String("find")) {
            w.findChild<QAction*>(QStringLiteral("findAction"))->trigger();
            top = w.findWindow();
            QVERIFY(top);
            top->findChild<QLineEdit*>(QStringLiteral("findText"))->setText(QStringLiteral("a"));
            QTRY_VERIFY(!w.findWindow()->isBusy());
        }
        QVERIFY(QTest::qWaitForWindowExposed(top));
        widget = top->findChild<QWidget*>(control);
        QVERIFY(widget);
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(widget))
            widget = scroll->viewport(); // the text, not the frame
        if (qobject_cast<QPushButton*>(widget) || qobject_cast<QLineEdit*>(widget))
            area = widget->rect().adjusted(4, 4, -4, -4); // inside the frame
        if (control == QLatin1String("List1")) {
            // A row that is not selected: names on the list's own background.
            auto* view = qobject_cast<QListView*>(top->findChild<QWidget*>(control));
            area = view->visualRect(view->model()->index(view->model()->rowCount() - 1, 0));
        }
        m = measure(widget, area);
        // Each window consistently light: what lies behind the text, and the window.
        QVERIFY(light(top->palette().color(QPalette::Window).rgb()));
    }
    QVERIFY2(light(m.background), qPrintable(QColor(m.background).name()));
    QVERIFY2(m.contrast >= 4.5,
             qPrintable(
                 QStringLiteral("%1 against %2").arg(m.contrast).arg(QColor(m.background).name())));
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
