// SPDX-License-Identifier: MIT
#include "form1.h"

#include "about/frmabout.h"
#include "catalogue/namelistmodel.h"
#include "catalogue/waitfor.h"
#include "engine/namesearch.h"
#include "findwindow/findwindow.h"
#include "search/form2.h"
#include "widgets/boxedit.h"
#include "widgets/look.h"
#include "widgets/namelistview.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <exception>
#include <future>
#include <system_error>

using quarnel::Field;
using quarnel::twipsRect;

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

quarnel::BoxEdit* makeTextBox(QWidget* parent, const char* name, QRect geometry) {
    auto* box = new quarnel::BoxEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setTabChangesFocus(true);
    // The one-line boxes are 19 pixels high: keep the margins small enough for a line.
    box->document()->setDocumentMargin(1);
    return box;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

} // namespace

Form1::Form1(QWidget* parent)
    : Form1(quarnel::PendingLoad(quarnel::defaultCataloguePath()), parent) {}

Form1::Form1(const QString& cataloguePath, QWidget* parent)
    : Form1(quarnel::PendingLoad(QFile::encodeName(cataloguePath)), parent) {}

Form1::Form1(quarnel::PendingLoad reading, QWidget* parent)
    : Form1(new quarnel::CatalogueOwner(std::move(reading)), parent) {}

Form1::Form1(quarnel::CatalogueOwner* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
    m_owner->setParent(this);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quarnel Database"));
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/org.example.Quarnel-%1.png").arg(size));
    setWindowIcon(icon); // the results and About windows take it from here
    quarnel::setUpFixedWindow(this, 6495, 7260);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, quarnel::mainBackground);
    setPalette(pal);
    setAutoFillBackground(true);

    buildControls();

    // The results window exists from the start, hidden until the first search.
    m_results = new Form2(this);
    connect(m_results, &Form2::recordChosen, this, &Form1::showResult);
    connect(m_results, &Form2::findRequested, this, &Form1::openFind);
    m_results->follow(m_owner);

    buildCommands();
    follow();

    setAcceptDrops(true);
    Text1->setFocus();
}

Form1::~Form1() {
    if (m_cursor)
        QGuiApplication::restoreOverrideCursor();
}

void Form1::follow() {
    m_names->setCatalogue(m_owner->catalogue());
    if (m_owner->state() == quarnel::CatalogueOwner::State::Failed)
        sayStartFailure();
    connect(m_owner, &quarnel::CatalogueOwner::catalogueChanged, this, &Form1::catalogueChanged);
    connect(m_owner, &quarnel::CatalogueOwner::readFailed, this, &Form1::readFailed);
    connect(m_owner, &quarnel::CatalogueOwner::stateChanged, this, &Form1::updateCursor);
    // The scroll bar dragged to its end before the rest is read ends at the real end.
    connect(List1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (readingRest() && List1->verticalScrollBar()->isSliderDown() &&
            value == List1->verticalScrollBar()->maximum())
            m_bottomWhenRead = true;
    });
    updateCursor();
}

void Form1::sayStartFailure() {
    // The window still comes up, with an empty list; say once why, on standard error in
    // English and in the window in the user's language.
    const QString path = m_owner->shownPath();
    m_startError = tr("Cannot read the catalogue %1: %2.").arg(path, m_owner->error());
    List1->setEmptyHint(tr("No catalogue: %1: %2").arg(path, m_owner->error()));
}

QString Form1::cataloguePath() const {
    return m_owner->path().isEmpty() ? QString() : m_owner->shownPath();
}

void Form1::buildCommands() {
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("commandMenu"));
    const auto command = [this](const char* name, const QString& text, const QKeySequence& keys,
                                auto slot) {
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        m_menu->addAction(action);
        return action;
    };
    addAction(
        command("openAction", tr("Open\u2026"), QKeySequence::Open, &Form1::chooseCatalogueFile));
    addAction(
        command("reloadAction", tr("Reload"), QKeySequence(Qt::Key_F5), &Form1::reloadCatalogue));
    // Shown with its keys, which the list handles itself: in a box, Ctrl+C copies the
    // box's selected text as it always does.
    m_copyAction =
        command("copyAction", tr("Copy record"), QKeySequence::Copy, &Form1::copySelectedRecord);
    m_copyAction->setShortcutContext(Qt::WidgetShortcut);
    addAction(command("searchBoxAction", tr("Go to search box"), QKeySequence(Qt::CTRL | Qt::Key_L),
                      &Form1::goToSearch));
    addAction(command("findAction", tr("Find in all fields\u2026"), QKeySequence::Find,
                      &Form1::openFind));
    m_menu->addSeparator();
    command("aboutAction", tr("About"), QKeySequence(), &Form1::openAbout);
    QAction* quit =
        command("quitAction", tr("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), &QWidget::close);
    quit->setShortcutContext(Qt::ApplicationShortcut); // from the results and About too
    addAction(quit);
    connect(m_menu, &QMenu::aboutToShow, this,
            [this] { m_copyAction->setEnabled(selectedRow() >= 0); });

    // Files dropped on a box or the search box open too, instead of pasting their names.
    for (QWidget* target : {static_cast<QWidget*>(Text8), Text1->viewport(), Text2->viewport(),
                            Text3->viewport(), Text4->viewport(), Text5->viewport(),
                            Text6->viewport(), Text7->viewport(), List1->viewport()})
        target->installEventFilter(this);
}

void Form1::contextMenuEvent(QContextMenuEvent* event) {
    // Reached from the window's background, the list and the boxes' frames; inside a box,
    // the box's own text menu comes first.
    m_menu->popup(event->globalPos());
    event->accept();
}

namespace {

// The first local file of a drag, if any.
QString draggedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls())
        return {};
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return {};
}

} // namespace

bool Form1::handleDrag(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (draggedFile(drag->mimeData()).isEmpty())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString file = draggedFile(drop->mimeData());
        if (file.isEmpty())
            return false;
        drop->acceptProposedAction();
        openCatalogue(file);
        return true;
    }
    default:
        return false;
    }
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
    if (!handleDrag(event))
        QWidget::dragEnterEvent(event);
}

void Form1::dropEvent(QDropEvent* event) {
    if (!handleDrag(event))
        QWidget::dropEvent(event);
}

void Form1::chooseCatalogueFile() {
    const QString start =
        m_owner->path().isEmpty() ? QDir::homePath() : QFileInfo(cataloguePath()).absolutePath();
    const QString file = QFileDialog::getOpenFileName(
        this, tr("Open Catalogue"), start, tr("Catalogues (*.txt *.tsv);;All files (*)"));
    if (!file.isEmpty())
        openCatalogue(file);
}

void Form1::goToSearch() {
    Text8->setFocus(Qt::ShortcutFocusReason);
    Text8->selectAll();
}

void Form1::openCatalogue(const QString& path) {
    // A name the file system holds as bytes that are not valid in the locale's encoding
    // reaches a dialog or a drop with U+FFFD in their place, and back as other bytes: the
    // name of another file, or of none. Such a name is refused, never taken for its twin.
    if (path.contains(QChar::ReplacementCharacter)) {
        quarnel::openWarning(
            this,
            tr("The name of %1 is not valid text in this system's encoding, so it cannot be "
               "opened from here. Rename the file, or give it on the command line.")
                .arg(path),
            "badNameBox");
        return;
    }
    m_owner->open(QFile::encodeName(path));
}

void Form1::reloadCatalogue() {
    m_owner->reload();
}

void Form1::catalogueChanged(const std::shared_ptr<const quarnel::Catalogue>& previous,
                             quarnel::CatalogueOwner::Change change) {
    using Change = quarnel::CatalogueOwner::Change;
    const std::shared_ptr<const quarnel::Catalogue>& now = m_owner->catalogue();
    if (change == Change::Extended) {
        m_names->extendCatalogue(now); // the rows shown and selected stay
    } else {
        const qsizetype selected = selectedRow();
        m_names->setCatalogue(now);
        List1->setEmptyHint(QString());
        m_startError.clear();
        // A reload keeps the record the user was looking at, where it still is.
        const qsizetype again = change == Change::Opened || !previous
                                    ? -1
                                    : quarnel::sameRecord(*previous, selected, *now);
        if (again >= 0)
            selectRecord(again);
        else
            showSelectedRecord();
        m_changeFailureSaid = false;
        emit catalogueLoaded(true);
    }
    doWhatWaited();
}

void Form1::doWhatWaited() {
    if (m_owner->isWhole()) {
        // What waited for the whole catalogue is done now.
        if (std::exchange(m_lastWhenRead, false))
            lastRecord();
        if (std::exchange(m_bottomWhenRead, false))
            List1->scrollToBottom();
        if (std::exchange(m_reportWhenRead, false))
            reportStartError();
        if (std::exchange(m_searchWhenRead, false))
            search();
    }
    updateCursor();
}

void Form1::readFailed(quarnel::CatalogueOwner::Request request, const QString& shownPath) {
    using Request = quarnel::CatalogueOwner::Request;
    emit catalogueLoaded(false);
    if (request == Request::Rest) {
        // What was read of it stays; what waited for the rest is done on that, and a box
        // asked for at start-up says why the rest is missing.
        m_startError = tr("Cannot read the catalogue %1: %2.").arg(shownPath, m_owner->error());
        doWhatWaited();
        return;
    }
    // A change on disk that cannot be read is said once, and again only after a read that
    // worked; a box already open is not joined by another. What the user asked for is
    // always answered.
    if (request == Request::Changed && (m_changeFailureSaid || m_readErrorBox))
        return;
    if (request == Request::Changed)
        m_changeFailureSaid = true;
    if (m_readErrorBox)
        m_readErrorBox->close();
    // Never a nested event loop: the next failure finds this one open.
    m_readErrorBox = quarnel::openWarning(
        this, tr("Cannot read the catalogue %1: %2.").arg(shownPath, m_owner->error()),
        "readErrorBox");
}

void Form1::updateCursor() {
    // The wait cursor where input waits for the rest of the catalogue; the busy cursor over
    // the windows while any read runs.
    const bool waiting = m_lastWhenRead || m_bottomWhenRead || m_searchWhenRead;
    const bool busy = m_owner->isReading() || !m_owner->isWhole();
    const std::optional<Qt::CursorShape> want = waiting ? std::optional(Qt::WaitCursor)
                                                : busy  ? std::optional(Qt::BusyCursor)
                                                        : std::nullopt;
    if (want == m_cursor)
        return;
    if (m_cursor)
        QGuiApplication::restoreOverrideCursor();
    if (want)
        QGuiApplication::setOverrideCursor(*want);
    m_cursor = want;
}

void Form1::showResult(qsizetype record) {
    // Results found before a reload are of the old file: show the same record in the new
    // one, never an old record.
    const std::shared_ptr<const quarnel::Catalogue> found = m_results->resultsCatalogue();
    const std::shared_ptr<const quarnel::Catalogue>& shown = m_owner->catalogue();
    if (!found || found == shown) {
        selectRecord(record);
        return;
    }
    const qsizetype now = quarnel::sameRecord(*found, record, *shown);
    if (now >= 0) {
        selectRecord(now);
        return;
    }
    List1->selectionModel()->clearSelection();
    showSelectedRecord();
}

void Form1::reportStartError() {
    m_reportWhenRead = readingRest();
    if (m_reportWhenRead)
        return; // said once the read has ended, if it fails
    if (m_startError.isEmpty() || m_readErrorBox)
        return;
    m_readErrorBox = quarnel::openWarning(this, m_startError, "readErrorBox");
}

void Form1::openFind() {
    if (!m_find) {
        m_find = new FindWindow(this);
        m_find->follow(m_owner);
        connect(m_find, &FindWindow::recordChosen, this, &Form1::selectRecord);
    }
    m_find->showAndFocus();
}

frmAbout* Form1::aboutWindow() const {
    return m_about;
}

void Form1::buildControls() {
    Label1 = makeLabel(this, "Label1", tr("Game Name"), twipsRect(120, 120, 975, 255));
    Text1 = makeTextBox(this, "Text1", twipsRect(1440, 120, 3015, 285));
    Label2 = makeLabel(this, "Label2", tr("Creator"), twipsRect(120, 480, 975, 255));
    Text2 = makeTextBox(this, "Text2", twipsRect(1440, 480, 3015, 285));
    Label6 = makeLabel(this, "Label6", tr("Date"), twipsRect(120, 840, 1215, 255));
    Text6 = makeTextBox(this, "Text6", twipsRect(1440, 840, 855, 285));
    Label3 = makeLabel(this, "Label3", tr("Known Problem"), twipsRect(120, 1320, 1215, 255));
    Text3 = makeTextBox(this, "Text3", twipsRect(1440, 1200, 4335, 645));
    Label4 = makeLabel(this, "Label4", tr("How to fix it"), twipsRect(120, 2160, 1215, 255));
    Text4 = makeTextBox(this, "Text4", twipsRect(1560, 1920, 3975, 885));
    Label5 = makeLabel(this, "Label5", tr("Sound"), twipsRect(120, 3000, 1215, 255));
    Text5 = makeTextBox(this, "Text5", twipsRect(1440, 3000, 2175, 285));
    Label7 = makeLabel(this, "Label7", tr("Description"), twipsRect(120, 3720, 1215, 255));
    Text7 = makeTextBox(this, "Text7", twipsRect(1440, 3360, 3255, 1125));

    Command6 = makeButton(this, "Command6", tr("About"), twipsRect(120, 4800, 1215, 375));
    Command4 = makeButton(this, "Command4", QStringLiteral("<<"), twipsRect(1560, 4680, 615, 495));
    Command3 = makeButton(this, "Command3", QStringLiteral("<"), twipsRect(2280, 4680, 615, 495));
    Command2 = makeButton(this, "Command2", QStringLiteral(">"), twipsRect(3000, 4680, 615, 495));
    Command1 = makeButton(this, "Command1", QStringLiteral(">>"), twipsRect(3720, 4680, 615, 495));

    Text8 = new QLineEdit(this);
    Text8->setObjectName(QStringLiteral("Text8"));
    Text8->setGeometry(twipsRect(120, 5400, 3255, 285));
    Command5 = makeButton(this, "Command5", tr("Search"), twipsRect(3480, 5400, 975, 255));

    m_names = new quarnel::NameListModel(this);
    List1 = new quarnel::NameListView(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(twipsRect(120, 5880, 4335, 810));
    List1->setModel(m_names);

    nameForScreenReaders();
    setFocusOrder();
    connectControls();
}

void Form1::nameForScreenReaders() {
    // What a screen reader says: each box by its label, each button by what it does.
    const std::pair<QLabel*, QPlainTextEdit*> labelled[] = {
        {Label1, Text1}, {Label2, Text2}, {Label3, Text3}, {Label4, Text4},
        {Label5, Text5}, {Label6, Text6}, {Label7, Text7}};
    for (const auto& [label, box] : labelled) {
        label->setBuddy(box);
        box->setAccessibleName(label->text());
    }
    const std::pair<QPushButton*, QString> described[] = {{Command4, tr("First record")},
                                                          {Command3, tr("Previous record")},
                                                          {Command2, tr("Next record")},
                                                          {Command1, tr("Last record")}};
    for (const auto& [button, what] : described) {
        button->setAccessibleName(what);
        button->setToolTip(what);
    }
    Text8->setAccessibleName(tr("Search text"));
    List1->setAccessibleName(tr("Games"));
}

void Form1::setFocusOrder() {
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Text3);
    setTabOrder(Text3, Text4);
    setTabOrder(Text4, Text5);
    setTabOrder(Text5, Text6);
    setTabOrder(Text6, Text7);
    setTabOrder(Text7, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command4);
    setTabOrder(Command4, List1);
    setTabOrder(List1, Text8);
    setTabOrder(Text8, Command5);
    setTabOrder(Command5, Command6);
}

void Form1::connectControls() {
    List1->installEventFilter(this);
    connect(List1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Form1::showSelectedRecord);
    // A click on the name already selected changes no selection but still shows the
    // record afresh, undoing whatever was typed into the boxes; a click that selected
    // another name showed it already, as the button went down. Only this list's own press
    // counts: a click in another window that chose a record is not this list's click.
    connect(List1, &QListView::clicked, this, [this] {
        if (std::exchange(m_rowAtPress, noPress) == selectedRow())
            showSelectedRecord();
    });
    connect(Command4, &QPushButton::clicked, this, &Form1::firstRecord);
    connect(Command3, &QPushButton::clicked, this, &Form1::previousRecord);
    connect(Command2, &QPushButton::clicked, this, &Form1::nextRecord);
    connect(Command1, &QPushButton::clicked, this, &Form1::lastRecord);
    connect(Command5, &QPushButton::clicked, this, &Form1::search);
    connect(Text8, &QLineEdit::returnPressed, this, &Form1::search);
    connect(Command6, &QPushButton::clicked, this, &Form1::openAbout);
}

qsizetype Form1::selectedRow() const {
    const QModelIndexList rows = List1->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void Form1::selectRecord(qsizetype row) {
    if (row < 0 || row >= m_names->rowCount())
        return;
    const QModelIndex index = m_names->index(int(row));
    // A new selection shows its record through the selection's signal; the same one is shown
    // afresh here. Either way the boxes are written once.
    const bool same = selectedRow() == row;
    List1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    List1->scrollTo(index);
    if (same)
        showSelectedRecord();
}

void Form1::showSelectedRecord() {
    const qsizetype row = selectedRow();
    // The Description box is the user's own: nothing from the catalogue goes there.
    quarnel::BoxEdit* const boxes[] = {Text1, Text2, Text3, Text4, Text5, Text6};
    for (int f = 0; f < quarnel::FieldCount; ++f) {
        // Only what a box can show is decoded, however long the field.
        boxes[f]->showText(row < 0 ? QString()
                                   : m_owner->catalogue()->shownField(row, Field(f), boxTextLimit));
    }
}

QString Form1::boxText(QString field) {
    return quarnel::visibleControls(quarnel::cutText(std::move(field), boxTextLimit));
}

void Form1::firstRecord() {
    selectRecord(0);
}

void Form1::previousRecord() {
    const qsizetype row = selectedRow();
    if (row > 0)
        selectRecord(row - 1);
    else
        showSelectedRecord();
}

void Form1::nextRecord() {
    const qsizetype row = selectedRow();
    if (row + 1 < m_names->rowCount())
        selectRecord(row + 1);
    else
        showSelectedRecord();
}

void Form1::lastRecord() {
    if (readingRest()) {
        m_lastWhenRead = true; // the real last record, once it is read
        updateCursor();
        return;
    }
    selectRecord(m_names->rowCount() - 1);
}

void Form1::search() {
    if (m_searching)
        return; // one search at a time; the click that started it is being answered
    if (readingRest()) {
        m_searchWhenRead = true; // every name, once all are read
        updateCursor();
        return;
    }
    m_searching = true;
    updateCursor();
    // The names are searched on other threads while this one keeps the windows painted
    // (no input is handled meanwhile); the message and the results come once all are found.
    // Results belong to the catalogue they were found in: one read meanwhile (Open, Reload,
    // a change on disk) replaces it, and the search is made again on the new one.
    quarnel::NameHits found;
    std::shared_ptr<const quarnel::Catalogue> catalogue;
    const QString text = Text8->text();
    do {
        catalogue = m_owner->catalogue();
        try {
            quarnel::waitFor([&] { found = quarnel::findNames(*catalogue, text); });
        } catch (const std::bad_alloc&) {
            // The search is abandoned; the catalogue and the last results stay.
            m_searching = false;
            updateCursor();
            QMessageBox::warning(this, QStringLiteral("Quarnel Database"),
                                 tr("Not enough memory to search the names."));
            return;
        }
    } while (catalogue != m_owner->catalogue());
    m_searching = false;
    m_results->showResults(catalogue, std::move(found), text);

    QMessageBox box(
        QMessageBox::NoIcon, QStringLiteral("Quarnel Database"),
        // The message the program has always given, the same in every language.
        QStringLiteral("Search Complete! %1 matches found!").arg(m_results->resultCount()),
        QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("searchCompleteBox"));
    box.exec();

    m_results->showBeside(this);
    m_results->raise();
    m_results->activateWindow();
}

void Form1::openAbout() {
    if (!m_about)
        m_about = new frmAbout(this);
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == List1->viewport() && event->type() == QEvent::MouseButtonPress)
        m_rowAtPress = selectedRow();
    // The list's first paint at start-up: the rest of the catalogue is read next.
    if (readingRest() && watched == List1->viewport() && event->type() == QEvent::Paint)
        QMetaObject::invokeMethod(m_owner, &quarnel::CatalogueOwner::readRest,
                                  Qt::QueuedConnection);
    // End in the list before the rest is read goes to the real last record once it is.
    if (watched == List1 && event->type() == QEvent::KeyPress && readingRest() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_End &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        lastRecord();
        return true;
    }
    // Ctrl+C in the list copies the whole record, not just the name the view would copy.
    if (watched == List1 &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        if (event->type() == QEvent::KeyPress)
            copySelectedRecord();
        event->accept();
        return true;
    }
    if (watched != List1 && handleDrag(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void Form1::copySelectedRecord() {
    const qsizetype row = selectedRow();
    if (row < 0)
        return;
    QString line;
    quarnel::appendRecordLine(*m_owner->catalogue(), row, line);
    QGuiApplication::clipboard()->setText(line);
}

void Form1::closeEvent(QCloseEvent* event) {
    // The other windows belong to this one: closing it ends the program.
    m_results->close();
    if (m_find)
        m_find->close();
    if (m_about)
        m_about->close();
    event->accept();
}
