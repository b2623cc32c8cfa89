// SPDX-License-Identifier: MIT
// A long, seeded, random sequence of what a user does with the three windows. After every
// step the selection is in range; after every step that selects or moves, the boxes show
// exactly the selected record (or nothing). A failure prints the command that replays it:
// its row and its seed, given back through QUARNEL_MONKEY_SEED.
#include "about/frmabout.h"
#include "app/form1.h"
#include "boxanswer.h"
#include "catalogue/namelistmodel.h"
#include "search/form2.h"
#include "testsupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

namespace {

// Steps for each data row, not in total: every row builds its own window and plays this many.
constexpr int steps = 1500;

// The seed of one row: QUARNEL_MONKEY_SEED when given (the seed a failure printed), else
// a fixed one per row, so that every run in every folder plays the same sequence.
quint64 seedFor(quint64 row) {
    // Base 0 lets the variable be decimal or 0x hex. When it is unset or not a number, ok stays
    // false and the fixed seed is used. A given seed applies to every row that runs, so a replay
    // must name its row as well.
    bool ok = false;
    const quint64 given = qgetenv("QUARNEL_MONKEY_SEED").toULongLong(&ok, 0);
    // The row number keeps the seeds apart: row 0 plays 20261222, row 2 plays 20261222 + 2 *
    // 1000003 = 22261228.
    return ok ? given : 20261222u + row * 1'000'003u;
}

// Types text as key presses; letters beyond ASCII arrive as the text of a key event.
void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(widget, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

} // namespace

// Data-driven test: randomUse runs once for each row of randomUse_data, with a new Form1 and a
// generator seeded from that row, so no row depends on what an earlier one did.
class TestMonkey : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { quietOffscreenPlatform(); }
    void randomUse_data();
    void randomUse();
};

void TestMonkey::randomUse_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<quint64>("seed");
    // The number given to seedFor is written by hand. A new row needs an unused one, and
    // renumbering the old rows changes the sequences they play.
    QTest::newRow("sample catalogue") << QStringLiteral(QUARNEL_SAMPLE_DATA) << seedFor(0);
    QTest::newRow("empty catalogue") << fixture("header_only.txt") << seedFor(1);
    QTest::newRow("one record") << fixture("eight_fields.txt") << seedFor(2);
    QTest::newRow("duplicates and short lines") << fixture("duplicates.txt") << seedFor(3);
}

void TestMonkey::randomUse() {
    QFETCH(QString, file);
    QFETCH(quint64, seed);
    // The generator is seeded from 32-bit words, so the 64-bit seed goes in as two, low word
    // first. Both are needed for a seed above 32 bits to replay; 20261222 becomes {20261222, 0}.
    const quint32 halves[] = {quint32(seed), quint32(seed >> 32)};
    QRandomGenerator rng(std::begin(halves), std::end(halves));

    Form1 w(file);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* names = w.findChild<QListView*>(QStringLiteral("List1"));
    auto* searchBox = w.findChild<QLineEdit*>(QStringLiteral("Text8"));
    // Read once, since no action below loads another catalogue. It is 0 for a catalogue without
    // records, so each draw of a row from it is guarded by count > 0.
    const int count = names->model()->rowCount();
    const auto button = [&w](const char* name) {
        return w.findChild<QPushButton*>(QLatin1String(name));
    };
    // The row is scrolled into view first: visualRect is relative to the viewport, and the centre
    // of a row scrolled out of it is no place to click.
    const auto clickRow = [](QListView* view, int row, Qt::KeyboardModifiers mods = {}) {
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, view->visualRect(index).center());
    };
    // Texts to type and search for: pieces of names, other cases, "ø", spaces, nothing.
    const QStringList pieces = {QString(),
                                QStringLiteral("a"),
                                QStringLiteral("Star"),
                                QStringLiteral("star"),
                                QStringLiteral("\u00f8"),
                                QStringLiteral("\u00e9"),
                                QStringLiteral(" "),
                                QStringLiteral("Twin"),
                                QStringLiteral("Alpha "),
                                QStringLiteral("Fj\u00f8rd"),
                                QStringLiteral("zz\tq")};
    const auto randomText = [&] {
        QString text;
        // Zero, one or two pieces, as bounded(3) stops at 2. Two pieces can join into a text that
        // matches nothing, and an empty text is a search too.
        const int parts = int(rng.bounded(3));
        for (int i = 0; i < parts; ++i)
            text += pieces[int(rng.bounded(quint32(pieces.size())))];
        return text;
    };
    const auto search = [&](bool byEnter) {
        searchBox->clear();
        typeText(searchBox, randomText());
        // Set up before the key or click that starts the search, so that the answer is already
        // waiting when a box opens.
        whenBoxOpens([](QMessageBox* box) {
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        if (byEnter)
            QTest::keyClick(searchBox, Qt::Key_Return);
        else
            QTest::mouseClick(button("Command5"), Qt::LeftButton);
    };

    QStringList history;
    for (int step = 0; step < steps; ++step) {
        // Set only by a step that selects or deselects; it turns on the comparison of the boxes at
        // the end of the step.
        bool moved = false;
        // -1 cannot serve as the marker, because it is what selectedRow gives when nothing is
        // selected.
        qsizetype expectedRecord = -2; // -2: no particular record expected
        Form2* results = w.resultsWindow();
        auto* resultList = results->findChild<QListView*>(QStringLiteral("List1"));
        const auto* resultModel = qobject_cast<const quarnel::NameListModel*>(resultList->model());
        QVERIFY(resultModel);

        // Every choice in the loop is drawn from the one generator, so adding, removing or
        // reordering a draw changes what a printed seed replays.
        const quint32 action = rng.bounded(15u);
        history << QString::number(action);
        switch (action) {
        case 0:
        case 1:
        case 2:
        case 3: {
            // Indexed by the action itself, so these four cases must stay numbered 0 to 3.
            static const char* const navigation[] = {"Command1", "Command2", "Command3",
                                                     "Command4"};
            QTest::mouseClick(button(navigation[action]), Qt::LeftButton);
            moved = count > 0; // on an empty list the buttons do nothing at all
            break;
        }
        case 4:
            if (count > 0) {
                const int row = int(rng.bounded(quint32(count)));
                clickRow(names, row);
                expectedRecord = row;
                moved = true;
            }
            break;
        case 5: {
            static const Qt::Key keys[] = {Qt::Key_Up,  Qt::Key_Down,   Qt::Key_Home,
                                           Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown};
            names->setFocus();
            const qsizetype before = w.selectedRow();
            QTest::keyClick(names, keys[rng.bounded(6u)]);
            moved = w.selectedRow() != before; // a key at the end of the list moves nothing
            break;
        }
        case 6: {
            // bounded(7) gives 0 to 6, hence Text1 to Text7; the search box, Text8, is typed into
            // by search alone.
            const QString box = QStringLiteral("Text%1").arg(1 + rng.bounded(7u));
            auto* edit = w.findChild<QPlainTextEdit*>(box);
            edit->setFocus();
            typeText(edit, randomText());
            break;
        }
        case 7:
        case 8:
            search(action == 8);
            QVERIFY(results->isVisible());
            break;
        case 9:
            // Clicks need a window on screen, and a row can be drawn only from a list that has
            // one.
            if (results->isVisible() && resultModel->rowCount() > 0) {
                const int row = int(rng.bounded(quint32(resultModel->rowCount())));
                clickRow(resultList, row);
                // A row of the results is not a row of the catalogue; recordAt translates it into
                // the record that the main window should then select.
                expectedRecord = resultModel->recordAt(row);
                moved = true;
            }
            break;
        case 10:
            if (results->isVisible() && resultModel->rowCount() > 0) {
                resultList->setFocus();
                // Taken before the key, as Up on the first row or Down on the last leaves the same
                // row selected.
                const QModelIndexList before = resultList->selectionModel()->selectedRows();
                QTest::keyClick(resultList, rng.bounded(2u) ? Qt::Key_Down : Qt::Key_Up);
                const QModelIndexList chosen = resultList->selectionModel()->selectedRows();
                // Only a move to another result chooses a record.
                if (!chosen.isEmpty() && chosen != before) {
                    expectedRecord = resultModel->recordAt(chosen.first().row());
                    moved = true;
                }
            }
            break;
        case 11: {
            QTest::mouseClick(button("Command6"), Qt::LeftButton);
            frmAbout* about = w.aboutWindow();
            QVERIFY(about && about->isVisible());
            // 0 to 49 scroll steps, driven directly instead of waiting for a timer.
            for (quint32 i = rng.bounded(50u); i > 0; --i)
                about->scrollStep();
            break;
        }
        case 12:
            if (frmAbout* about = w.aboutWindow())
                about->close();
            break;
        case 13:
            results->close();
            break;
        case 14:
            // Ctrl+click on the selected name takes the selection away.
            if (count > 0 && w.selectedRow() >= 0) {
                clickRow(names, int(w.selectedRow()), Qt::ControlModifier);
                // If the click did deselect, the boxes are compared with six empty texts below.
                moved = w.selectedRow() == -1;
            }
            break;
        }

        // Each arg call fills the lowest marker left, wherever it stands: seed takes %1, step %2,
        // and the last call fills %3 and %4 together. Only the last 12 actions are printed; the
        // seed replays the rest.
        const QString where = QStringLiteral("replay: QUARNEL_MONKEY_SEED=%1 tst_monkey "
                                             "'randomUse:%4'; step %2, actions %3")
                                  .arg(seed)
                                  .arg(step)
                                  .arg(history.mid(qMax(0, history.size() - 12)).join(u' '),
                                       QString::fromUtf8(QTest::currentDataTag()));
        const qsizetype selected = w.selectedRow();
        // With an empty catalogue count is 0, so only -1 passes.
        QVERIFY2(selected >= -1 && selected < count, qPrintable(where));
        QVERIFY2(w.findChildren<frmAbout*>().size() <= 1, qPrintable(where));
        if (expectedRecord != -2)
            QVERIFY2(selected == expectedRecord, qPrintable(where));
        if (moved) {
            // Six empty texts, the right answer when nothing is selected.
            QStringList expected(6);
            if (selected >= 0) {
                expected = fieldsOf(w.catalogue().record(selected));
            }
            QVERIFY2(detailBoxes(w) == expected, qPrintable(where));
        }
    }
}

// The .moc include below must stay: a Q_OBJECT class defined in a .cpp file gets its meta-object
// code from it, and does not link without it.
QTEST_MAIN(TestMonkey)
#include "tst_monkey.moc"
