// SPDX-License-Identifier: MIT
// Opening another catalogue from the window, dropping one on it, reloading it (by F5 and
// when the file changes on disk), and what the window keeps when a catalogue cannot be read.
#include "about/frmabout.h"
#include "app/form1.h"
#include "boxanswer.h"
#include "search/form2.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A catalogue of the given names, each record's other fields made from its name.
QByteArray catalogueOf(const QStringList& names) {
    QByteArray out = "Game Name\tCreator\tKnown Problem\tHow to fix it\tSound\tDate\r\n";
    for (const QString& name : names) {
        const QByteArray n = name.toUtf8();
        out += n + '\t' + n + " Co\t" + n + " problem\t" + n + " fix\t" + n + " sound\t1999\r\n";
    }
    return out;
}

QStringList namesOf(const Form1& w) {
    QStringList out;
    for (qsizetype row = 0; row < w.catalogue().size(); ++row)
        out << w.catalogue().name(row);
    return out;
}

QString boxText(const Form1& w, const char* name) {
    return w.findChild<QPlainTextEdit*>(QLatin1String(name))->toPlainText();
}

// Answers the next read-error box, keeping what it said.
void answerReadError(QString* said) {
    whenBoxOpens([said](QMessageBox* box) {
        *said = box->objectName() + QLatin1Char('|') + box->text();
        box->button(QMessageBox::Ok)->click();
    });
}

// Writes bytes to path the way many editors save: a new file renamed over the old one.
[[nodiscard]] bool saveByRename(const QString& path, const QByteArray& bytes) {
    const QString temporary = path + QStringLiteral(".new");
    return writeFile(temporary, bytes) && ::rename(QFile::encodeName(temporary).constData(),
                                                   QFile::encodeName(path).constData()) == 0;
}

// Keys reach a window's shortcuts only while it is the active window.
[[nodiscard]] bool showActive(QWidget* window) {
    window->show();
    window->activateWindow();
    // Not qWaitForWindowActive: it also counts a window active while a window of its own
    // (the results, the Find window) is the active one.
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

} // namespace

class TestOpen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { quietOffscreenPlatform(); }
    void openFromTheDialog();
    void dropOpens_data();
    void dropOpens();
    void failedReadKeepsTheCatalogue_data();
    void failedReadKeepsTheCatalogue();
    void startErrorInABox();
    void reloadKeepsTheSelection_data();
    void reloadKeepsTheSelection();
    void reloadsWhenTheFileChanges_data();
    void reloadsWhenTheFileChanges();
    void resultsAfterAReload();
    void commandMenu_data();
    void commandMenu();
    void keys();
};

void TestOpen::openFromTheDialog() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString other = dir.filePath(QStringLiteral("other.tsv"));
    QVERIFY(writeFile(other, catalogueOf({QStringLiteral("Delta"), QStringLiteral("Epsilon")})));

    Form1 w(fixture("three_records.txt"));
    QVERIFY(showActive(&w));
    w.selectRecord(1);
    QSignalSpy loaded(&w, &Form1::catalogueLoaded);
    QString startedIn;
    QStringList filters;
    whenModalOpens<QFileDialog>([&](QFileDialog* dialog) {
        startedIn = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        dialog->selectFile(other);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it; it takes the file
    });
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    // The dialog starts beside the open catalogue and offers catalogues first.
    QCOMPARE(startedIn, QFileInfo(fixture("three_records.txt")).absolutePath());
    QCOMPARE(filters, QStringList({QStringLiteral("Catalogues (*.txt *.tsv)"),
                                   QStringLiteral("All files (*)")}));
    // Until the new catalogue is read, the old one stays on screen.
    QCOMPARE(w.catalogue().size(), 3);
    QCOMPARE(boxText(w, "Text1"), QStringLiteral("Beta"));

    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(loaded.first().first().toBool(), true);
    QCOMPARE(namesOf(w), QStringList({QStringLiteral("Delta"), QStringLiteral("Epsilon")}));
    QCOMPARE(w.cataloguePath(), other);
    // As at start-up: nothing selected, the boxes empty.
    QCOMPARE(w.selectedRow(), -1);
    QCOMPARE(boxText(w, "Text1"), QString());
    auto* list = w.findChild<QListView*>(QStringLiteral("List1"));
    QCOMPARE(list->model()->rowCount(), 2);
    QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("Delta"));
}

void TestOpen::dropOpens_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("window background") << QStringLiteral("Form1");
    QTest::newRow("list") << QStringLiteral("List1");
    QTest::newRow("a box") << QStringLiteral("Text3");
    QTest::newRow("search box") << QStringLiteral("Text8");
}

void TestOpen::dropOpens() {
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString other = dir.filePath(QStringLiteral("dropped.txt"));
    QVERIFY(writeFile(other, catalogueOf({QStringLiteral("Zeta")})));

    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget* widget = target == QLatin1String("Form1") ? &w : w.findChild<QWidget*>(target);
    QVERIFY(widget);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        widget = area->viewport(); // where a drag arrives
    QSignalSpy loaded(&w, &Form1::catalogueLoaded);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(other)});
    mime.setText(other); // what a box would paste if it took the drop itself
    const QPoint at = widget->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    QVERIFY(drop.isAccepted());

    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(namesOf(w), QStringList({QStringLiteral("Zeta")}));
    QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("Text8"))->text(), QString());
    QCOMPARE(boxText(w, "Text3"), QString());

    // Text alone is not a file: a box takes it as it always did, nothing is opened.
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    QDragEnterEvent words(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &words);
    QVERIFY(!words.isAccepted());
}

void TestOpen::failedReadKeepsTheCatalogue_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("byReload");
    QTest::newRow("folder") << QStringLiteral("folder") << false;
    QTest::newRow("missing") << QStringLiteral("missing") << false;
    QTest::newRow("pipe") << QStringLiteral("pipe") << false;
    QTest::newRow("device") << QStringLiteral("device") << false;
    QTest::newRow("dangling link") << QStringLiteral("dangling link") << false;
    QTest::newRow("vanished before reload") << QStringLiteral("vanished") << true;
    QTest::newRow("unreadable before reload") << QStringLiteral("unreadable") << true;
}

void TestOpen::failedReadKeepsTheCatalogue() {
    QFETCH(QString, kind);
    QFETCH(bool, byReload);
    if (kind == QLatin1String("unreadable") && ::geteuid() == 0)
        QSKIP("root reads any file");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString bad = dir.filePath(QStringLiteral("bad.txt"));
    const QByteArray badBytes = QFile::encodeName(bad);
    const QString good = dir.filePath(QStringLiteral("good.txt"));
    QVERIFY(writeFile(good, catalogueOf({QStringLiteral("Alpha"), QStringLiteral("Beta")})));

    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(bad));
    else if (kind == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(badBytes.constData(), 0600), 0);
    else if (kind == QLatin1String("device"))
        bad = QStringLiteral("/dev/zero");
    else if (kind == QLatin1String("dangling link"))
        QCOMPARE(::symlink("nowhere.txt", badBytes.constData()), 0);

    Form1 w(good);
    QVERIFY(showActive(&w));
    w.selectRecord(1);
    QSignalSpy loaded(&w, &Form1::catalogueLoaded);
    QString said;
    answerReadError(&said);
    if (byReload) {
        if (kind == QLatin1String("vanished"))
            QVERIFY(QFile::remove(good));
        else
            QVERIFY(QFile::setPermissions(good, QFileDevice::WriteOwner));
        QTest::keyClick(&w, Qt::Key_F5);
        bad = good;
    } else {
        w.openCatalogue(bad);
    }
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(loaded.first().first().toBool(), false);
    // The box names the file and says why.
    QTRY_VERIFY(!said.isEmpty());
    QVERIFY2(said.startsWith(QStringLiteral("readErrorBox|Cannot read the catalogue ") + bad +
                             QLatin1Char(':')),
             qPrintable(said));
    QVERIFY2(said.size() >
                 QStringLiteral("readErrorBox|Cannot read the catalogue : .").size() + bad.size(),
             qPrintable(said));
    // Nothing lost: the same catalogue, the same record, the same file watched.
    QCOMPARE(namesOf(w), QStringList({QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    QCOMPARE(w.selectedRow(), 1);
    QCOMPARE(boxText(w, "Text1"), QStringLiteral("Beta"));
    QCOMPARE(w.cataloguePath(), good);
}

void TestOpen::startErrorInABox() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    Form1 w(missing);
    w.show();
    QVERIFY(w.startError().contains(missing));
    QString said;
    answerReadError(&said);
    w.reportStartError();
    // The box is window-modal and answered from the event loop (no nested one).
    QTRY_VERIFY2(said.startsWith(QStringLiteral("readErrorBox|")) && said.contains(missing),
                 qPrintable(said));
    QCOMPARE(w.catalogue().size(), 0);

    // A catalogue that was read says nothing.
    Form1 fine(fixture("three_records.txt"));
    fine.show();
    QCOMPARE(fine.startError(), QString());
    fine.reportStartError();
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestOpen::reloadKeepsTheSelection_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("expected");
    const QStringList abc{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
    QTest::newRow("unchanged") << abc << 1 << abc << 1;
    QTest::newRow("a record added after it")
        << abc << 1 << (abc + QStringList{QStringLiteral("Delta")}) << 1;
    QTest::newRow("moved down by one added before")
        << abc << 2 << (QStringList{QStringLiteral("Aardvark")} + abc) << 3;
    // Two records of one name: the one at the same position stays, else the first.
    const QStringList twice{QStringLiteral("Beta"), QStringLiteral("Alpha"),
                            QStringLiteral("Beta")};
    QTest::newRow("same name, same position") << twice << 2 << twice << 2;
    QTest::newRow("same name, moved")
        << twice << 2 << QStringList{QStringLiteral("Beta"), QStringLiteral("Alpha")} << 0;
    QTest::newRow("gone") << abc << 1
                          << QStringList{QStringLiteral("Alpha"), QStringLiteral("Gamma")} << -1;
    QTest::newRow("nothing selected") << abc << -1 << abc << -1;
}

void TestOpen::reloadKeepsTheSelection() {
    QFETCH(QStringList, before);
    QFETCH(int, selected);
    QFETCH(QStringList, after);
    QFETCH(int, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, catalogueOf(before)));
    Form1 w(path);
    QVERIFY(showActive(&w));
    if (selected >= 0)
        w.selectRecord(selected);
    QSignalSpy loaded(&w, &Form1::catalogueLoaded);

    // A file that has not changed is read again by F5 alone.
    if (after != before)
        QVERIFY(writeFile(path, catalogueOf(after)));
    QTest::keyClick(&w, Qt::Key_F5);
    QTRY_VERIFY(loaded.count() >= 1); // F5, and perhaps the change seen on disk too
    QTRY_COMPARE(namesOf(w), after);
    QCOMPARE(w.selectedRow(), expected);
    // The boxes show the record that is selected now, of the new file.
    QCOMPARE(boxText(w, "Text1"), expected >= 0 ? after.at(expected) : QString());
    QCOMPARE(boxText(w, "Text4"),
             expected >= 0 ? after.at(expected) + QStringLiteral(" fix") : QString());
}

void TestOpen::reloadsWhenTheFileChanges_data() {
    QTest::addColumn<bool>("byRename");
    QTest::newRow("written in place") << false;
    QTest::newRow("new file renamed over it") << true;
}

void TestOpen::reloadsWhenTheFileChanges() {
    QFETCH(bool, byRename);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, catalogueOf({QStringLiteral("Alpha"), QStringLiteral("Beta")})));
    Form1 w(path);
    w.show();
    w.selectRecord(1);
    QSignalSpy loaded(&w, &Form1::catalogueLoaded);

    // A save in several steps, and a second save at once: one reload for them all.
    const QStringList last{QStringLiteral("Alpha"), QStringLiteral("Beta"),
                           QStringLiteral("Gamma")};
    for (const QStringList& names : {QStringList{QStringLiteral("Omega")}, last}) {
        QVERIFY(byRename ? saveByRename(path, catalogueOf(names))
                         : writeFile(path, catalogueOf(names)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10'000);
    QCOMPARE(loaded.first().first().toBool(), true);
    QCOMPARE(namesOf(w), last);
    QCOMPARE(w.selectedRow(), 1);
    QTest::qWait(500);
    QCOMPARE(loaded.count(), 1);

    // The watch goes on after a rename over the file: a later save is seen too.
    QVERIFY(byRename ? saveByRename(path, catalogueOf({QStringLiteral("Beta")}))
                     : writeFile(path, catalogueOf({QStringLiteral("Beta")})));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 10'000);
    QCOMPARE(namesOf(w), QStringList{QStringLiteral("Beta")});
    QCOMPARE(w.selectedRow(), 0);
    QCOMPARE(boxText(w, "Text1"), QStringLiteral("Beta"));
}

void TestOpen::resultsAfterAReload() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, catalogueOf({QStringLiteral("Doom"), QStringLiteral("Quake"),
                                         QStringLiteral("Doom II")})));
    Form1 w(path);
    QVERIFY(showActive(&w));
    whenBoxOpens([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    QTest::keyClicks(w.findChild<QLineEdit*>(QStringLiteral("Text8")), QStringLiteral("Doom"));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
    QTRY_VERIFY(w.resultsWindow()->isVisible());
    auto* results = w.resultsWindow()->findChild<QListView*>(QStringLiteral("List1"));
    QCOMPARE(results->model()->rowCount(), 2);

    // Doom moves down two places, Doom II is gone.
    QSignalSpy loaded(&w, &Form1::catalogueLoaded);
    QVERIFY(writeFile(path, catalogueOf({QStringLiteral("Abuse"), QStringLiteral("Quake"),
                                         QStringLiteral("Doom")})));
    QTest::keyClick(&w, Qt::Key_F5);
    QTRY_VERIFY(loaded.count() >= 1);
    QTRY_COMPARE(w.catalogue().size(), 3);

    // The search is made again on the new file (the old one is let go), off the GUI thread:
    // once its answer is shown, Doom II is gone, and a click shows Doom where it is now.
    QTRY_COMPARE(w.resultsWindow()->resultsCatalogue().get(), &w.catalogue());
    QCOMPARE(results->model()->rowCount(), 1);
    QCOMPARE(results->model()->index(0, 0).data().toString(), QStringLiteral("Doom"));
    const QRect r = results->visualRect(results->model()->index(0, 0));
    QTest::mouseClick(results->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QCOMPARE(w.selectedRow(), 2);
    QCOMPARE(boxText(w, "Text1"), QStringLiteral("Doom"));
    QCOMPARE(boxText(w, "Text2"), QStringLiteral("Doom Co"));
}

void TestOpen::commandMenu_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("window background") << QStringLiteral("Form1");
    QTest::newRow("list") << QStringLiteral("List1");
    QTest::newRow("a box's frame") << QStringLiteral("Text4");
}

void TestOpen::commandMenu() {
    QFETCH(QString, target);
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget* widget = target == QLatin1String("Form1") ? &w : w.findChild<QWidget*>(target);
    QVERIFY(widget);
    if (target == QLatin1String("List1"))
        widget = static_cast<QAbstractScrollArea*>(widget)->viewport();
    // A box's frame: its outermost pixel, outside the text.
    const QPoint at = target == QLatin1String("Text4") ? QPoint(0, 0) : widget->rect().center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &menuEvent);

    QMenu* menu = w.commandMenu();
    QTRY_VERIFY(menu->isVisible());
    QStringList shown;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            shown << action->text() + QLatin1Char('|') +
                         action->shortcut().toString(QKeySequence::PortableText);
    }
    QCOMPARE(shown, QStringList({QStringLiteral("Open\u2026|Ctrl+O"), QStringLiteral("Reload|F5"),
                                 QStringLiteral("Copy record|Ctrl+C"),
                                 QStringLiteral("Go to search box|Ctrl+L"),
                                 QStringLiteral("Find in all fields\u2026|Ctrl+F"),
                                 QStringLiteral("About|"), QStringLiteral("Quit|Ctrl+Q")}));
    // Copy needs a selected record.
    QVERIFY(!menu->actions().at(2)->isEnabled());
    menu->hide();
    w.selectRecord(0);
    QApplication::sendEvent(widget, &menuEvent);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(menu->actions().at(2)->isEnabled());
    menu->hide();
}

void TestOpen::keys() {
    Form1 w(fixture("three_records.txt"));
    QVERIFY(showActive(&w));

    // Ctrl+L: to the search box, its text selected for typing over.
    auto* searchBox = w.findChild<QLineEdit*>(QStringLiteral("Text8"));
    searchBox->setText(QStringLiteral("old words"));
    w.findChild<QWidget*>(QStringLiteral("Text2"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), searchBox);
    QCOMPARE(searchBox->selectedText(), QStringLiteral("old words"));

    // Ctrl+W closes the results and About windows.
    whenBoxOpens([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    searchBox->setText(QStringLiteral("Beta"));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
    QTRY_VERIFY(w.resultsWindow()->isVisible());
    QVERIFY(showActive(w.resultsWindow()));
    QTest::keyClick(w.resultsWindow(), Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!w.resultsWindow()->isVisible());
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command6")), Qt::LeftButton);
    QTRY_VERIFY(w.aboutWindow() && w.aboutWindow()->isVisible());
    QVERIFY(showActive(w.aboutWindow()));
    QTest::keyClick(w.aboutWindow(), Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(!w.aboutWindow());

    // Ctrl+Q quits from any window, the results window among them.
    whenBoxOpens([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
    QTRY_VERIFY(w.resultsWindow()->isVisible());
    QVERIFY(showActive(w.resultsWindow()));
    QTest::keyClick(w.resultsWindow(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!w.isVisible());
}

QTEST_MAIN(TestOpen)
#include "tst_open.moc"
