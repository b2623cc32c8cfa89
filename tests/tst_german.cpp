// SPDX-License-Identifier: MIT
// Under a German locale the windows speak German, Qt's own buttons too, and the German
// captions still fit where the English ones do.
#include "app/form1.h"
#include "boxanswer.h"
#include "findwindow/findwindow.h"
#include "fits.h"
#include "search/form2.h"
#include "testsupport.h"
#include "widgets/look.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TestGerman : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void captions_data();
    void captions();
    void searchMessage();
    void reasonsInGerman();
    void findCountInGerman();
    void qtsOwnButtons();
    void captionsFit();
};

void TestGerman::initTestCase() {
    quietOffscreenPlatform();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    quarnel::installTranslations();
}

void TestGerman::captions_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* control, const char* text) {
        QTest::newRow(control) << QString(QLatin1String(control)) << QString::fromUtf8(text);
    };
    row("Label1", "Spielname");
    row("Label2", "Hersteller");
    row("Label3", "Problem");
    row("Label4", "Abhilfe");
    row("Label5", "Ton");
    row("Label6", "Datum");
    row("Label7", "Beschreibung");
    row("Command5", "Suchen");
    row("Command6", "Über");
}

void TestGerman::captions() {
    QFETCH(QString, control);
    QFETCH(QString, text);
    Form1 w(fixture("three_records.txt"));
    QWidget* widget = w.findChild<QWidget*>(control);
    QVERIFY(widget);
    QCOMPARE(widget->property("text").toString(), text);
    QCOMPARE(w.resultsWindow()->windowTitle(), QStringLiteral("Ihre Suchergebnisse"));
}

void TestGerman::searchMessage() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QString said;
    noteBoxAndPressOk(said);
    w.findChild<QLineEdit*>(QStringLiteral("Text8"))->setText(QStringLiteral("a"));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
    QTRY_VERIFY(w.resultsWindow()->isVisible());
    // The search's message is the program's own words, the same in every language.
    QCOMPARE(said, QStringLiteral("Search Complete! 3 matches found!"));
}

// Why a catalogue cannot be read is said in German in the window (standard error keeps
// the English a log reader expects).
void TestGerman::reasonsInGerman() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(QDir().mkdir(folder));
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    {
        Form1 w(folder);
        QVERIFY2(w.startError().endsWith(QStringLiteral("ist ein Ordner, keine Datei.")),
                 qPrintable(w.startError()));
        QVERIFY(w.startError().startsWith(QStringLiteral("Der Katalog ")));
    }
    Form1 w(missing);
    QVERIFY2(w.startError().endsWith(QStringLiteral("Datei oder Verzeichnis nicht gefunden.")),
             qPrintable(w.startError()));
}

// The count's noun follows the total's number.
void TestGerman::findCountInGerman() {
    Form1 w(fixture("eight_fields.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w.findWindow());
    QTRY_COMPARE(w.findWindow()->findChild<QLabel*>(QStringLiteral("findCount"))->text(),
                 QStringLiteral("1 von 1 Datensatz"));
}

// Qt's translation is loaded with the program's: its dialogs' buttons follow.
void TestGerman::qtsOwnButtons() {
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    QCOMPARE(buttons.button(QDialogButtonBox::Close)->text(), QString::fromUtf8("Schließen"));
}

void TestGerman::captionsFit() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(captionsThatDoNotFit(w), QStringList());
}

QTEST_MAIN(TestGerman)
#include "tst_german.moc"
