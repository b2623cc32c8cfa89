#include "about/frmabout.h"
#include "app/form1.h"
#include "generator.h"
#include "search/form2.h"
#include "stderrcapture.h"
#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TestForm1 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startUp();
    void fixedSizeWithoutMinimiseOrMaximise();
    void clickShowsRecord();
    void arrowKeysShowRecord();
    void navigation_data();
    void navigation();
    void typingIsUndoneByShowingAgain_data();
    void typingIsUndoneByShowingAgain();
    void oSlashStaysInItsField();
    void descriptionStaysEmpty();
    void tabOrder();
    void captionsFitTheirBoxes();
    void largeCatalogueScrollsToTheChosenRecord_data();
    void largeCatalogueScrollsToTheChosenRecord();
    void missingCatalogue();
    void closingEndsTheOtherWindows();

private:
    static QString box(const Form1& w, const QString& name) {
        return w.findChild<QPlainTextEdit*>(name)->toPlainText();
    }
    static QStringList boxes(const Form1& w) { return detailBoxes(w); }
    static QListView* list(const Form1& w) {
        return w.findChild<QListView*>(QStringLiteral("List1"));
    }
    static void clickRow(const Form1& w, int row) {
        QListView* view = list(w);
        view->scrollTo(view->model()->index(row, 0));
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    static void click(const Form1& w, const char* button) {
        QTest::mouseClick(w.findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }
};

void TestForm1::startUp() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QAbstractItemModel* model = list(w)->model();
    QCOMPARE(model->rowCount(), 3);
    QStringList names;
    for (int r = 0; r < 3; ++r)
        names << model->index(r, 0).data().toString();
    QCOMPARE(names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"),
                                 QStringLiteral("Gamma")}));
    QCOMPARE(w.selectedRow(), -1);
    QCOMPARE(boxes(w), QStringList(6));
    QCOMPARE(box(w, QStringLiteral("Text7")), QString());
    QVERIFY(w.resultsWindow());
    QVERIFY(!w.resultsWindow()->isVisible());
    QCOMPARE(w.windowTitle(), QStringLiteral("Quarnel Database"));
    QCOMPARE(QApplication::focusWidget(), w.findChild<QWidget*>(QStringLiteral("Text1")));
}

void TestForm1::fixedSizeWithoutMinimiseOrMaximise() {
    Form1 w(fixture("three_records.txt"));
    QCOMPARE(w.size(), QSize(433, 484));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
}

void TestForm1::clickShowsRecord() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    clickRow(w, 2);
    QCOMPARE(w.selectedRow(), 2);
    QCOMPARE(boxes(w), (QStringList{QStringLiteral("Gamma"), QStringLiteral("C Co"),
                                    QStringLiteral("C problem"), QStringLiteral("C fix"),
                                    QStringLiteral("C sound"), QStringLiteral("1993")}));
}

void TestForm1::arrowKeysShowRecord() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    clickRow(w, 0);
    QTest::keyClick(list(w), Qt::Key_Down);
    QCOMPARE(w.selectedRow(), 1);
    QCOMPARE(box(w, QStringLiteral("Text1")), QStringLiteral("Beta"));
    QCOMPARE(box(w, QStringLiteral("Text6")), QStringLiteral("1992"));
    QTest::keyClick(list(w), Qt::Key_Up);
    QCOMPARE(box(w, QStringLiteral("Text1")), QStringLiteral("Alpha"));
}

void TestForm1::navigation_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("start"); // -1: nothing selected
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expected");

    const QString three = fixture("three_records.txt");
    QTest::newRow("<< selects the first") << three << 2 << QStringLiteral("Command4") << 0;
    QTest::newRow(">> selects the last") << three << 0 << QStringLiteral("Command1") << 2;
    QTest::newRow(">> with nothing selected") << three << -1 << QStringLiteral("Command1") << 2;
    QTest::newRow("> from the first") << three << 0 << QStringLiteral("Command2") << 1;
    QTest::newRow("< from the second") << three << 1 << QStringLiteral("Command3") << 0;
    QTest::newRow("> with nothing selected") << three << -1 << QStringLiteral("Command2") << 0;
    QTest::newRow("> on the last stays") << three << 2 << QStringLiteral("Command2") << 2;
    QTest::newRow("< on the first stays") << three << 0 << QStringLiteral("Command3") << 0;
    QTest::newRow("< with nothing selected") << three << -1 << QStringLiteral("Command3") << -1;

    const QString empty = fixture("header_only.txt");
    for (const char* button : {"Command1", "Command2", "Command3", "Command4"})
        QTest::addRow("%s on an empty list", button)
            << empty << -1 << QString::fromLatin1(button) << -1;
}

void TestForm1::navigation() {
    QFETCH(QString, file);
    QFETCH(int, start);
    QFETCH(QString, button);
    QFETCH(int, expected);

    Form1 w(file);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (start >= 0)
        clickRow(w, start);
    QCOMPARE(w.selectedRow(), start);

    click(w, qPrintable(button));
    QCOMPARE(w.selectedRow(), expected);
    if (expected < 0) {
        QCOMPARE(boxes(w), QStringList(6));
    } else {
        const quarnel::Record r = w.catalogue().record(expected);
        QCOMPARE(boxes(w), fieldsOf(r));
    }
}

void TestForm1::typingIsUndoneByShowingAgain_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("click the same name") << QStringLiteral("click");
    QTest::newRow("> on the last record") << QStringLiteral("Command2");
    QTest::newRow(">> on the last record") << QStringLiteral("Command1");
}

void TestForm1::typingIsUndoneByShowingAgain() {
    QFETCH(QString, how);
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    clickRow(w, 2);

    auto* creator = w.findChild<QPlainTextEdit*>(QStringLiteral("Text2"));
    creator->setFocus();
    QTest::keyClick(creator, Qt::Key_End);
    QTest::keyClicks(creator, QStringLiteral(" typed"));
    QCOMPARE(creator->toPlainText(), QStringLiteral("C Co typed"));
    QCOMPARE(w.catalogue().field(2, quarnel::Field::Creator), QStringLiteral("C Co"));

    if (how == QLatin1String("click"))
        clickRow(w, 2);
    else
        click(w, qPrintable(how));
    QCOMPARE(creator->toPlainText(), QStringLiteral("C Co"));
}

void TestForm1::oSlashStaysInItsField() {
    Form1 w(fixture("windows1252.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    click(w, "Command4");
    QCOMPARE(boxes(w),
             (QStringList{QStringLiteral("M\u00e9ridor"), QStringLiteral("Bj\u00f8rn Soft"),
                          QStringLiteral("A problem"), QStringLiteral("A fix"),
                          QStringLiteral("A sound"), QStringLiteral("1995")}));
}

void TestForm1::descriptionStaysEmpty() {
    Form1 w(fixture("eight_fields.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    clickRow(w, 0);
    QCOMPARE(box(w, QStringLiteral("Text6")), QStringLiteral("1991"));
    QCOMPARE(box(w, QStringLiteral("Text7")), QString());
}

void TestForm1::tabOrder() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QStringList order = {
        QStringLiteral("Text1"),    QStringLiteral("Text2"),    QStringLiteral("Text3"),
        QStringLiteral("Text4"),    QStringLiteral("Text5"),    QStringLiteral("Text6"),
        QStringLiteral("Text7"),    QStringLiteral("Command1"), QStringLiteral("Command2"),
        QStringLiteral("Command3"), QStringLiteral("Command4"), QStringLiteral("List1"),
        QStringLiteral("Text8"),    QStringLiteral("Command5"), QStringLiteral("Command6"),
        QStringLiteral("Text1")};
    QCOMPARE(QApplication::focusWidget()->objectName(), order.first());
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), order[i]);
    }
}

void TestForm1::captionsFitTheirBoxes() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (const QLabel* label : w.findChildren<QLabel*>()) {
        const QFontMetrics fm(label->font());
        QVERIFY2(fm.horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(label->objectName()));
        QVERIFY2(fm.height() <= label->height(), qPrintable(label->objectName()));
    }
    for (const QPushButton* button : w.findChildren<QPushButton*>()) {
        const QFontMetrics fm(button->font());
        QVERIFY2(fm.horizontalAdvance(button->text()) + 8 <= button->width(),
                 qPrintable(button->objectName()));
        QVERIFY2(fm.height() <= button->height(), qPrintable(button->objectName()));
    }
    // One line of text fits the smallest boxes without being cut at the bottom.
    for (const QPlainTextEdit* box : w.findChildren<QPlainTextEdit*>()) {
        const QFontMetrics fm(box->font());
        QVERIFY2(fm.lineSpacing() + 2 <= box->viewport()->height(), qPrintable(box->objectName()));
    }
}

void TestForm1::largeCatalogueScrollsToTheChosenRecord_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow(">> button") << false;
    QTest::newRow("End key in the list") << true;
}

void TestForm1::largeCatalogueScrollsToTheChosenRecord() {
    QFETCH(bool, byKey);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, quarnel::generateCatalogue(200'000, 3)));
    Form1 w(path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // At once, before the list can have laid out all its rows.
    if (byKey) {
        list(w)->setFocus();
        QTest::keyClick(list(w), Qt::Key_End);
    } else {
        click(w, "Command1");
    }
    QCOMPARE(w.selectedRow(), 199'999);
    QCOMPARE(box(w, QStringLiteral("Text1")), w.catalogue().name(199'999));
    QListView* view = list(w);
    const QModelIndex last = view->model()->index(199'999, 0);
    QTRY_VERIFY(view->viewport()->rect().intersects(view->visualRect(last)));
    QCOMPARE(view->indexAt(view->visualRect(last).center()), last);
}

void TestForm1::missingCatalogue() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    StderrCapture err;
    Form1 w(path);
    const QByteArray said = err.text();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(list(w)->model()->rowCount(), 0);
    QCOMPARE(said.count('\n'), 1);
    QVERIFY2(said.contains(QFile::encodeName(path)), said.constData());
    QVERIFY2(said.contains("No such file"), said.constData());
}

void TestForm1::closingEndsTheOtherWindows() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resultsWindow()->show();
    QVERIFY(w.resultsWindow()->isVisible());
    click(w, "Command6");
    QPointer<frmAbout> about = w.aboutWindow();
    QVERIFY(about && about->isVisible());

    // The program ends when its last window closes: the main window takes the others along.
    QVERIFY(w.close());
    QVERIFY(!w.resultsWindow()->isVisible());
    QTRY_VERIFY(about.isNull());
    for (const QWidget* window : QApplication::topLevelWidgets())
        QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
