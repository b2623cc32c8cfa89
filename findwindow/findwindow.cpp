// SPDX-License-Identifier: MIT
#include "findwindow.h"

#include "countspane.h"
#include "engine/findtablemodel.h"
#include "engine/query.h"
#include "engine/queryhistory.h"
#include "engine/rowsort.h"
#include "engine/userstore.h"
#include "matchdelegate.h"
#include "widgets/look.h"
#include "widgets/recordtableview.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <iterator>
#include <limits>

namespace {

// Below this many rows a sort is over before a busy cursor could be seen.
constexpr std::size_t busyRows = 50'000;

} // namespace

FindWindow::FindWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_store(std::make_unique<quarnel::UserStore>()),
      m_history(std::make_unique<quarnel::QueryHistory>(*m_store)),
      m_session(new quarnel::FindSession(this)) {
    setObjectName(QStringLiteral("FindWindow"));
    setWindowTitle(tr("Find in Catalogue"));
    setAccessibleName(tr("Find in Catalogue"));

    makeControls();
    makeTable();
    layOut();
    connectControls();
    connectSession();
    restorePlace();
    showCount();
}

void FindWindow::makeControls() {
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("findText"));
    m_filter->setPlaceholderText(
        tr("Find: words, \"a phrase\", -without, creator:nintendo, fix:=, date:1990..1995"));
    m_filter->setAccessibleName(tr("Find in all fields"));
    m_filter->setToolTip(
        tr("<p>Every word somewhere in the record (or in the field chosen beside).</p>"
           "<p><b>\"a phrase\"</b>: its words in this order, next to each other<br>"
           "<b>-word</b>, <b>-\"a phrase\"</b>: records without it<br>"
           "<b>a OR b</b>: either; <b>(a OR b) c</b>, <b>-(a b)</b>: groups<br>"
           "<b>creator:nintendo</b>, <b>problem:\"does not work\"</b>: in that field "
           "(name, creator, problem, fix, sound, date)<br>"
           "<b>fix:=</b>: the field is empty; <b>-fix:=</b>: it is not; "
           "<b>creator:=Atari</b>: the whole field is that<br>"
           "<b>star*</b>: a word that starts with star; <b>/expression/</b>: a regular "
           "expression<br>"
           "<b>date:1990..1995</b>, <b>date:1994-1996</b>, <b>date:&lt;1990</b>, "
           "<b>date:&gt;=2000</b>: dates as dates (199? lies within 1990..1999, 1997? is "
           "1997, not quite sure)</p>"));
    m_filter->setClearButtonEnabled(true);
    // The clear button is named for screen readers, as every other control is.
    for (QToolButton* clear : m_filter->findChildren<QToolButton*>()) {
        clear->setAccessibleName(tr("Clear the filter"));
        clear->setToolTip(tr("Clear the filter"));
    }
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("findError"));
    m_error->setTextFormat(Qt::PlainText); // it quotes the query, which is no markup
    m_error->setWordWrap(true);
    m_error->hide();

    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setAccessibleName(tr("Field to find in"));
    m_field->addItem(tr("All fields"), -1);
    for (int f = 0; f < quarnel::FieldCount; ++f)
        m_field->addItem(quarnel::fieldCaption(quarnel::Field(f)), f);

    m_matchCase = new QCheckBox(tr("Match case"), this);
    m_matchCase->setObjectName(QStringLiteral("matchCase"));
    m_matchAccents = new QCheckBox(tr("Match accents"), this);
    m_matchAccents->setObjectName(QStringLiteral("matchAccents"));
    m_showCounts = new QToolButton(this);
    m_showCounts->setObjectName(QStringLiteral("showCounts"));
    m_showCounts->setText(tr("Value counts"));
    m_showCounts->setCheckable(true);
    m_showCounts->setToolTip(tr("The values of a column among the records found, and how "
                                "many records have each (Ctrl+K)"));
    m_queries = new QToolButton(this);
    m_queries->setObjectName(QStringLiteral("queriesButton"));
    m_queries->setText(tr("Queries"));
    m_queries->setToolTip(tr("Save this query, or use, rename or delete one saved; Up and Down "
                             "in the filter bring back the queries asked before"));
    m_queries->setPopupMode(QToolButton::InstantPopup);
    m_queriesMenu = new QMenu(m_queries);
    m_queriesMenu->setObjectName(QStringLiteral("queriesMenu"));
    m_queries->setMenu(m_queriesMenu);
    m_rememberTimer = new QTimer(this);
    m_rememberTimer->setSingleShot(true);
    m_rememberTimer->setInterval(rememberAfterMs);
}

void FindWindow::makeTable() {
    m_model = new quarnel::FindTableModel(this);
    std::array<QString, quarnel::FieldCount> captions;
    for (int f = 0; f < quarnel::FieldCount; ++f)
        captions[std::size_t(f)] = quarnel::fieldCaption(quarnel::Field(f));
    m_model->setCaptions(std::move(captions));
    m_table = new quarnel::RecordTableView(this);
    m_table->setObjectName(QStringLiteral("findTable"));
    m_table->setAccessibleName(tr("Records found"));
    m_table->setModel(m_model);
    m_matches = new MatchDelegate(m_table);
    m_table->setItemDelegate(m_matches);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    QHeaderView* columns = m_table->horizontalHeader();
    columns->setObjectName(QStringLiteral("findColumns"));
    columns->setSectionsClickable(true);
    columns->setSortIndicatorShown(false);
    // The room a wider window gives goes to the name and the fix, not to the last column.
    columns->setStretchLastSection(false);
    columns->setSectionsMovable(true);
    columns->setContextMenuPolicy(Qt::CustomContextMenu);
    columns->setHighlightSections(false);
    columns->setDefaultSectionSize(150);
    m_counts = new CountsPane(this);
    m_counts->hide();
}

void FindWindow::layOut() {
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("findCount"));
    m_changes = new QLabel(this);
    m_changes->setObjectName(QStringLiteral("findChanges"));
    m_changes->hide();
    // What the last save did, until the next one.
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("findStatus"));
    m_status->setWordWrap(true);
    m_status->hide();
    m_lookingTimer = new QTimer(this);
    m_lookingTimer->setSingleShot(true);
    m_lookingTimer->setInterval(lookingAfterMs);
    connect(m_lookingTimer, &QTimer::timeout, this, &FindWindow::sayLooking);

    auto* options = new QHBoxLayout;
    options->addWidget(m_field);
    options->addWidget(m_matchCase);
    options->addWidget(m_matchAccents);
    options->addStretch(1);
    options->addWidget(m_queries);
    options->addWidget(m_showCounts);
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setObjectName(QStringLiteral("findSplit"));
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(m_table);
    m_split->addWidget(m_counts);
    m_split->setStretchFactor(0, 2);
    m_split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_filter);
    layout->addWidget(m_error);
    layout->addLayout(options);
    layout->addWidget(m_split, 1);
    auto* counts = new QHBoxLayout;
    counts->addWidget(m_count);
    // Two sayings apart: the count's end is not read as the changes' start.
    counts->addSpacing(fontMetrics().horizontalAdvance(QStringLiteral("MMM")));
    counts->addWidget(m_changes, 1);
    layout->addLayout(counts);
    layout->addWidget(m_status);

    // In the order they stand: the filter, its options, then the table (Down from the
    // filter goes straight to the table).
    setTabOrder(m_filter, m_field);
    setTabOrder(m_field, m_matchCase);
    setTabOrder(m_matchCase, m_matchAccents);
    setTabOrder(m_matchAccents, m_queries);
    setTabOrder(m_queries, m_showCounts);
    setTabOrder(m_showCounts, m_table);
    setTabOrder(m_table, m_counts);
}

void FindWindow::connectControls() {
    QHeaderView* columns = m_table->horizontalHeader();
    connect(m_filter, &QLineEdit::textChanged, this, &FindWindow::refresh);
    connect(m_field, &QComboBox::currentIndexChanged, this, &FindWindow::refresh);
    connect(m_matchCase, &QCheckBox::toggled, this, &FindWindow::refresh);
    connect(m_matchAccents, &QCheckBox::toggled, this, &FindWindow::refresh);
    connect(columns, &QHeaderView::sectionClicked, this, &FindWindow::headerClicked);
    connect(columns, &QWidget::customContextMenuRequested, this, &FindWindow::columnsMenu);
    connect(columns, &QHeaderView::sectionResized, this, [this] {
        if (!m_fitting && m_columnsSized)
            m_userSized = true;
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &FindWindow::chooseCurrent);
    connect(m_table, &QTableView::activated, this, &FindWindow::chooseCurrent);
    m_filter->installEventFilter(this);
    m_table->installEventFilter(this);

    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, keys] {
            // Esc while a copy is written stops the copy; otherwise it closes the window.
            if (m_session->isSaving() && keys == QKeySequence(Qt::Key_Escape))
                m_session->stopSave();
            else if (m_session->isCopying() && keys == QKeySequence(Qt::Key_Escape))
                m_session->stopCopy();
            else
                QWidget::close();
        });
    }
    // Ctrl+F and Ctrl+L go back to the filter, as they go to a search box elsewhere.
    for (const QKeySequence& keys :
         {QKeySequence(QKeySequence::Find), QKeySequence(Qt::CTRL | Qt::Key_L)}) {
        auto* toFilter = new QShortcut(keys, this);
        connect(toFilter, &QShortcut::activated, this, [this] {
            m_filter->setFocus(Qt::ShortcutFocusReason);
            m_filter->selectAll();
        });
    }
    auto* save = new QShortcut(QKeySequence(QKeySequence::Save), this);
    connect(save, &QShortcut::activated, this, &FindWindow::chooseSaveFile);
    connect(m_showCounts, &QToolButton::toggled, this, &FindWindow::showCountsPane);
    // A query is kept once it stood a second, or on Enter.
    connect(m_filter, &QLineEdit::textChanged, this, [this] {
        if (m_browsing)
            return;
        m_historyAt = -1;
        m_rememberTimer->start();
    });
    connect(m_rememberTimer, &QTimer::timeout, this, &FindWindow::rememberQuery);
    connect(m_filter, &QLineEdit::returnPressed, this, &FindWindow::rememberQuery);
    connect(m_queriesMenu, &QMenu::aboutToShow, this, &FindWindow::fillQueriesMenu);
    auto* counts = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    connect(counts, &QShortcut::activated, this, [this] {
        m_showCounts->toggle();
        if (m_showCounts->isChecked())
            m_counts->table()->setFocus(Qt::ShortcutFocusReason);
    });
    connect(m_counts, &CountsPane::countsWanted, this, &FindWindow::requestCounts);
    connect(m_counts, &CountsPane::conditionChosen, this, [this](const QString& condition) {
        m_filter->setText(quarnel::joinedCondition(m_filter->text(), condition));
    });
    connect(m_counts, &CountsPane::datesChosen, this, [this](const QString& condition) {
        m_filter->setText(quarnel::withDateCondition(m_filter->text(), condition));
    });
    // A cell's right-click menu writes a condition on its field into the filter.
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, &FindWindow::cellMenu);
}

void FindWindow::restorePlace() {
    QHeaderView* columns = m_table->horizontalHeader();
    // At first as large as its table asks for, within the screen it opens on.
    QSize size(900, 520);
    if (const QScreen* screen =
            parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
    const QSettings saved(m_store->path(), QSettings::IniFormat);
    m_placed = restoreGeometry(saved.value(QStringLiteral("find/geometry")).toByteArray());
    m_columnsSized =
        columns->restoreState(saved.value(QStringLiteral("find/columns")).toByteArray());
    m_userSized = m_columnsSized && saved.value(QStringLiteral("find/columnsByUser")).toBool();
    if (m_columnsSized && !m_userSized)
        m_columnsSized = false; // fitted again to the rows it shows, keeping order and choice
    columns->setSortIndicatorShown(false); // the order always starts as the file's
    m_split->restoreState(saved.value(QStringLiteral("find/split")).toByteArray());
    m_showCounts->setChecked(saved.value(QStringLiteral("find/counts"), false).toBool());
}

void FindWindow::connectSession() {
    connect(m_session, &quarnel::FindSession::resultReady, this, &FindWindow::showResult);
    connect(m_session, &quarnel::FindSession::saveFinished, this, &FindWindow::saveFinished);
    connect(m_session, &quarnel::FindSession::saveProgressed, this, &FindWindow::showSaveProgress);
    connect(m_session, &quarnel::FindSession::changesFound, this, &FindWindow::showChanges);
    connect(m_session, &quarnel::FindSession::countsReady, this,
            [this](const quarnel::FindSession::Counts& counts) {
                if (counts.catalogue == m_catalogue)
                    m_counts->showCounts(counts);
            });
    connect(m_session, &quarnel::FindSession::outOfMemory, this, [this](Work what) {
        unsetCursor();
        m_looking = false;
        showCount();
        if (what == Work::Sort) {
            // The rows stay in the order they were: no column shows as sorted.
            m_sortColumn = -1;
            m_descending = false;
            m_thenBy.clear();
            showSortCaptions();
            m_table->horizontalHeader()->setSortIndicatorShown(false);
        }
        sayOutOfMemory(what == Work::Find    ? tr("find these records")
                       : what == Work::Sort  ? tr("sort these records")
                       : what == Work::Count ? tr("count these values")
                                             : tr("copy these records"));
    });
    connect(m_session, &quarnel::FindSession::copyReady, this, [](const QString& text) {
        QGuiApplication::restoreOverrideCursor();
        if (!text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
    });
    connect(m_session, &quarnel::FindSession::copyFailed, this, [this] {
        QGuiApplication::restoreOverrideCursor();
        sayOutOfMemory(tr("copy these records"));
    });
}

FindWindow::~FindWindow() {
    if (m_session->isCopying())
        QGuiApplication::restoreOverrideCursor();
}

void FindWindow::setCatalogue(std::shared_ptr<const quarnel::Catalogue> catalogue, bool whole) {
    m_whole = whole;
    if (catalogue == m_catalogue) {
        showCount();
        return;
    }
    // The chosen record stays chosen in the file read again, where it still is; another
    // file has no record of it.
    const QModelIndex current = m_table->currentIndex();
    const qsizetype chosen = current.isValid() ? m_model->recordAt(current.row()) : -1;
    const bool anotherFile = std::exchange(m_anotherFile, false);
    m_keepChosen = chosen >= 0 && m_catalogue && !anotherFile
                       ? std::optional(std::pair(m_catalogue, chosen))
                       : std::nullopt;
    m_catalogue = std::move(catalogue);
    m_session->setCatalogue(m_catalogue, !anotherFile, whole);
    showChanges();
    m_session->stopCounting();
    m_matched.reset();
    m_counts->clear();
    showTitle();
    // Never a row of the old catalogue, not even until the new one is filtered, and no
    // count of it: looking, at once.
    m_model->setRows(m_catalogue, nullptr);
    refresh();
    sayLooking();
}

void FindWindow::setSourceFile(const QByteArray& path) {
    m_sourceFile = path;
    showTitle();
}

void FindWindow::showTitle() {
    // Which catalogue, and how large: the window may stand apart from the main one.
    const QString name = QFileInfo(QFile::decodeName(m_sourceFile)).fileName();
    const qsizetype total = m_catalogue ? m_catalogue->size() : 0;
    const int n = int(std::min<qsizetype>(total, std::numeric_limits<int>::max()));
    setWindowTitle(name.isEmpty() ? tr("Find in Catalogue")
                                  : tr("Find in %1 (%Ln records)", nullptr, n).arg(name));
}

void FindWindow::follow(const quarnel::CatalogueOwner* owner) {
    const auto update = [this, owner] {
        setCatalogue(owner->catalogue(), owner->isWhole());
        setSourceFile(owner->path());
    };
    update();
    connect(owner, &quarnel::CatalogueOwner::catalogueChanged, this,
            [this, update](const std::shared_ptr<const quarnel::Catalogue>&,
                           quarnel::CatalogueOwner::Change change) {
                m_anotherFile = change == quarnel::CatalogueOwner::Change::Opened;
                update();
            });
    connect(owner, &quarnel::CatalogueOwner::stateChanged, this, update);
}

void FindWindow::showAndFocus() {
    if (!m_placed && parentWidget()) {
        // The first time beside the main window, so that a chosen record shows where the
        // user sees it; after that where the user left it.
        setGeometry(
            quarnel::placeBeside(parentWidget(), geometry().size(), minimumSizeHint().width()));
        m_placed = true;
    }
    show();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    m_filter->setFocus(Qt::ShortcutFocusReason);
    m_filter->selectAll();
}

quarnel::FindQuery FindWindow::query() const {
    return quarnel::FindQuery{m_filter->text(), m_field->currentData().toInt(),
                              m_matchCase->isChecked(), m_matchAccents->isChecked()};
}

void FindWindow::refresh() {
    if (!m_catalogue)
        return;
    if (m_catalogue->size() > qsizetype(std::numeric_limits<quint32>::max())) {
        m_count->setText(tr("Too many records to find in"));
        return;
    }
    // A malformed query is said under the filter; the table keeps its last result.
    const QString error =
        quarnel::parseQuery(m_filter->text(), m_field->currentData().toInt()).error;
    sayError(error);
    if (!error.isEmpty())
        return;
    // The record chosen before a reload is looked for by the job too: never a walk of the
    // new catalogue here.
    quarnel::FindSession::Chosen chosen;
    if (m_keepChosen)
        chosen = {m_keepChosen->first, m_keepChosen->second};
    const quarnel::FindSession::Started started =
        m_session->find(query(), m_sortColumn, m_descending, std::move(chosen), m_thenBy);
    if (m_sortColumn >= 0 && started.rows >= busyRows)
        setCursor(Qt::BusyCursor);
    // Work that takes longer than a moment says so, in the count line and the cursor.
    m_lookingTimer->start();
}

void FindWindow::sayLooking() {
    if (!m_session->isBusy())
        return;
    m_looking = true;
    setCursor(Qt::BusyCursor);
    showCount();
}

void FindWindow::sayOutOfMemory(const QString& what) {
    if (m_memoryBox)
        return; // one box says it
    m_memoryBox =
        quarnel::openWarning(this, tr("Not enough memory to %1.").arg(what), "outOfMemoryBox");
}

void FindWindow::showResult(const quarnel::FindSession::Result& result) {
    if (result.serial != m_session->newest() || result.catalogue != m_catalogue)
        return; // a request the user went past: never shown
    if (result.firstScreen) {
        // The sorted first screen while the rest is ordered: shown, the whole follows; the
        // count waits for it.
        m_model->setFirstScreen(m_catalogue, result.shown, result.matched, result.changes);
        m_looking = true;
        showCount();
        return;
    }
    m_matches->setQuery(result.query);
    try {
        m_model->setRows(m_catalogue, result.shown, result.changes);
    } catch (const std::bad_alloc&) {
        m_session->forgetLastResult();
        m_model->setRows(m_catalogue, nullptr); // an empty table needs nothing
        unsetCursor();
        showCount();
        sayOutOfMemory(tr("show these records"));
        return;
    }
    keepChosenRecord(result.chosen);
    // A new order of the same records counts nothing anew: at 10,000,000 records the
    // counts of a column took more memory than the sort itself.
    if (std::exchange(m_matched, result.matched) != result.matched)
        requestCounts();
    // A query that reads but could not be looked for to the end says why, as a malformed one.
    sayError(result.error);
    if (!m_columnsSized && m_model->rowCount() > 0) {
        sizeColumns();
        m_columnsSized = true;
    }
    unsetCursor();
    showCount();
    emit resultShown();
}

void FindWindow::keepChosenRecord(qsizetype now) {
    if (!std::exchange(m_keepChosen, std::nullopt) || now < 0)
        return;
    const quarnel::RowList& rows = m_model->records();
    const auto at = std::find(rows.begin(), rows.end(), quint32(now));
    if (at == rows.end())
        return;
    // The main window follows the same rule by itself: this choice tells it nothing.
    const QScopedValueRollback quiet(m_keepingChoice, true);
    const QModelIndex index = m_model->index(int(at - rows.begin()), 0);
    m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    m_table->scrollTo(index);
}

void FindWindow::headerClicked(int section) {
    // Shift+click on another column orders by it where the ones before are equal:
    // ascending, then descending, then not at all.
    if ((QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) && m_sortColumn >= 0 &&
        section != m_sortColumn) {
        const auto it = std::find_if(m_thenBy.begin(), m_thenBy.end(),
                                     [section](const auto& key) { return key.column == section; });
        if (it == m_thenBy.end())
            m_thenBy.push_back({section, false});
        else if (!it->descending)
            it->descending = true;
        else
            m_thenBy.erase(it);
        showSortCaptions();
        refresh();
        return;
    }
    m_thenBy.clear();
    // Ascending, then descending, then the file's order again.
    if (section != m_sortColumn) {
        m_sortColumn = section;
        m_descending = false;
    } else if (!m_descending) {
        m_descending = true;
    } else {
        m_sortColumn = -1;
        m_descending = false;
    }
    QHeaderView* columns = m_table->horizontalHeader();
    columns->setSortIndicatorShown(m_sortColumn >= 0);
    if (m_sortColumn >= 0)
        columns->setSortIndicator(m_sortColumn,
                                  m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    showSortCaptions();
    refresh();
}

void FindWindow::showSortCaptions() {
    std::array<QString, quarnel::FieldCount> captions;
    for (int f = 0; f < quarnel::FieldCount; ++f)
        captions[std::size_t(f)] = quarnel::fieldCaption(quarnel::Field(f));
    // The header's arrow shows the first column; with more, each says its place.
    if (!m_thenBy.empty() && m_sortColumn >= 0) {
        captions[std::size_t(m_sortColumn)] += QStringLiteral(" 1");
        for (std::size_t k = 0; k < m_thenBy.size(); ++k)
            captions[std::size_t(m_thenBy[k].column)] += QStringLiteral(" %1%2").arg(k + 2).arg(
                m_thenBy[k].descending ? QStringLiteral("\u25BC") : QStringLiteral("\u25B2"));
    }
    m_model->setCaptions(std::move(captions));
}

void FindWindow::chooseCurrent() {
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid() || m_keepingChoice)
        return;
    const qsizetype record = m_model->recordAt(current.row());
    if (record >= 0)
        emit recordChosen(record);
}

void FindWindow::cellMenu(const QPoint& at) {
    const QModelIndex index = m_table->indexAt(at);
    // A removed record's values are conditions as well as any other's.
    const quarnel::ResultRecord record =
        index.isValid() ? m_model->recordOf(index.row()) : quarnel::ResultRecord();
    if (!record.catalogue)
        return;
    const auto field = quarnel::Field(index.column());
    const QString value = record.catalogue->field(record.row, field);
    const QString caption = quarnel::fieldCaption(field);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("cellMenu"));
    const auto add = [&](const QString& text, bool negated) {
        QAction* action = menu.addAction(text);
        connect(action, &QAction::triggered, this, [this, field, value, negated] {
            m_filter->setText(quarnel::joinedCondition(
                m_filter->text(), quarnel::conditionText(field, value, negated)));
        });
    };
    add(tr("Only records with this %1").arg(caption), false);
    add(tr("Without this %1").arg(caption), true);
    menu.addSeparator();
    QAction* save = menu.addAction(tr("Save found records as\u2026"));
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, &FindWindow::chooseSaveFile);
    menu.exec(m_table->viewport()->mapToGlobal(at));
}

void FindWindow::chooseSaveFile() {
    using quarnel::SaveFormat;
    const std::pair<QString, SaveFormat> kinds[] = {
        {tr("Catalogue, as the open one (*.txt *.tsv)"), SaveFormat::Catalogue},
        {tr("CSV (*.csv)"), SaveFormat::Csv},
        {tr("CSV for spreadsheets, UTF-8 with a byte-order mark (*.csv)"),
         SaveFormat::CsvForSpreadsheets}};
    QStringList filters;
    for (const auto& kind : kinds)
        filters << kind.first;
    QString chosenFilter = filters.first();
    // Where the user last saved to: the catalogue's own folder may not be theirs.
    const QString folder = m_store->value(QStringLiteral("find/saveFolder")).toString();
    const QString typed = QFileDialog::getSaveFileName(
        this, tr("Save found records as"),
        !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath(),
        filters.join(QStringLiteral(";;")), &chosenFilter);
    if (typed.isEmpty())
        return;
    SaveFormat chosen = SaveFormat::Catalogue;
    for (const auto& kind : kinds) {
        if (kind.first == chosenFilter)
            chosen = kind.second;
    }
    const quarnel::SaveTarget target = quarnel::saveTarget(typed, chosen);
    if (saveFoundAs(target.path, target.format)) {
        const QString folder = QFileInfo(target.path).absolutePath();
        m_store->change([&folder](QSettings& settings) {
            settings.setValue(QStringLiteral("find/saveFolder"), folder);
        });
    }
}

bool FindWindow::saveFoundAs(const QString& path, quarnel::SaveFormat format) {
    const std::shared_ptr<const quarnel::Catalogue>& catalogue = m_model->catalogue();
    if (!catalogue || m_session->isSaving())
        return false;
    // Never over the catalogue itself, by whatever name, nor in place of what is no regular
    // file; the save checks again before its file takes the name.
    // (A name that cannot be told to the system is refused as the catalogue always was.)
    const quarnel::SaveRefusal refused = path.contains(QChar::ReplacementCharacter)
                                             ? quarnel::SaveRefusal::IsTheCatalogue
                                             : quarnel::saveRefusal(path, m_sourceFile);
    if (refused != quarnel::SaveRefusal::None) {
        quarnel::openWarning(
            this,
            (refused == quarnel::SaveRefusal::IsTheCatalogue
                 ? tr("The found records are not saved over %1: it is the catalogue they were "
                      "found in. Choose another file.")
                 : tr("The found records are not saved as %1: it is not a regular file (a named "
                      "pipe, a device or a socket). Choose another file."))
                .arg(path),
            "saveRefusedBox");
        return false;
    }
    if (!m_session->save(catalogue, m_model->records(), format, path, m_model->rowChanges(),
                         m_sourceFile))
        return false;
    m_status->hide();
    return true;
}

void FindWindow::showSaveProgress(std::size_t written, std::size_t total) {
    const QLocale locale;
    m_count->setText(
        tr("Saving\u2026 %1 of %2 records (Esc stops)")
            .arg(locale.toString(qulonglong(written)), locale.toString(qulonglong(total))));
}

void FindWindow::saveFinished(const QString& path, std::size_t records, bool stopped,
                              const QString& error) {
    showCount();
    if (!error.isEmpty()) {
        quarnel::openWarning(this,
                             tr("The found records could not be saved as %1: %2.").arg(path, error),
                             "saveFailedBox");
    } else {
        m_status->setText(stopped ? tr("Saving stopped: nothing was written.")
                                  : tr("Saved %Ln records as %1.", nullptr,
                                       int(std::min<std::size_t>(records, INT_MAX)))
                                        .arg(QDir::toNativeSeparators(path)));
        m_status->show();
    }
    emit saveEnded(error.isEmpty() && !stopped);
}

void FindWindow::copyChosen() {
    const std::shared_ptr<const quarnel::Catalogue> catalogue = m_model->catalogue();
    if (!catalogue || m_session->isCopying())
        return;
    // The selection's ranges; the rows in them are listed on the copy's thread.
    quarnel::FindSession::Selection chosen{m_model->sharedRecords(), {}};
    for (const QItemSelectionRange& range : m_table->selectionModel()->selection())
        chosen.ranges.emplace_back(range.top(), range.bottom());
    if (chosen.ranges.empty())
        return;
    // Written on a thread of the session's, straight from the store into one text, while
    // the window answers (Esc stops it).
    if (m_session->copy(catalogue, std::move(chosen), m_model->rowChanges()))
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

void FindWindow::sizeColumns() {
    const QScopedValueRollback fitting(m_fitting, true);
    const QFontMetrics metrics(m_table->font());
    QHeaderView* header = m_table->horizontalHeader();
    const QFontMetrics headerMetrics(header->font());
    // Before the window is first laid out its table has no width yet: the window's then.
    const int room = std::max(m_table->viewport()->width(), width() - 40);
    const int rows = m_model->rowCount();
    const int samples = std::min(rows, 100);
    constexpr int margins = 24;                     // a cell's, and the sort indicator's
    std::array<int, quarnel::FieldCount> caption{}; // never less: a caption shows whole
    std::array<int, quarnel::FieldCount> need{};
    for (int f = 0; f < quarnel::FieldCount; ++f) {
        const auto i = std::size_t(f);
        caption[i] = headerMetrics.horizontalAdvance(
                         m_model->headerData(f, Qt::Horizontal, Qt::DisplayRole).toString()) +
                     margins;
        need[i] = caption[i];
        for (int k = 0; k < samples; ++k) {
            const QString text =
                m_model->index(int(qint64(rows) * k / samples), f).data().toString();
            need[i] = std::max(need[i], metrics.horizontalAdvance(text.left(80)) + margins);
        }
    }
    // Each other column as wide as it needs, at most a quarter of the room; the name and the
    // fix share what is left, the name at least what it needs up to two thirds of the room,
    // the fix up to half of what is left (the rest scrolls).
    const auto name = std::size_t(quarnel::Field::Name),
               fix = std::size_t(quarnel::Field::HowToFix);
    int rest = room;
    for (int f = 0; f < quarnel::FieldCount; ++f) {
        const auto i = std::size_t(f);
        if (i == name || i == fix || header->isSectionHidden(f))
            continue;
        const int width = std::max(caption[i], std::min(need[i], std::max(room / 4, 60)));
        header->resizeSection(f, width);
        rest -= width;
    }
    std::array<int, 2> share{};
    std::array<std::size_t, 2> wide{name, fix};
    int shown = 0;
    for (std::size_t k = 0; k < 2; ++k) {
        if (header->isSectionHidden(int(wide[k])))
            continue;
        const int most = k == 0 ? std::max(rest / 2, room * 2 / 3) : rest / 2;
        share[k] = std::max(caption[wide[k]], std::min(need[wide[k]], most));
        ++shown;
    }
    int left = std::max(0, rest - share[0] - share[1]);
    for (std::size_t k = 0; k < 2; ++k) {
        if (header->isSectionHidden(int(wide[k])))
            continue;
        const int extra = shown == 2 && k == 0 ? left - left / 2 : left; // the name any odd pixel
        header->resizeSection(int(wide[k]), share[k] + extra);
        left -= extra;
        --shown;
    }
}

void FindWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Until the user sizes a column, the columns fit the window.
    if (m_columnsSized && !m_userSized)
        sizeColumns();
}

void FindWindow::columnsMenu(const QPoint& at) {
    QHeaderView* header = m_table->horizontalHeader();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("columnsMenu"));
    for (int f = 0; f < quarnel::FieldCount; ++f) {
        QAction* column = menu.addAction(quarnel::fieldCaption(quarnel::Field(f)));
        column->setCheckable(true);
        column->setChecked(!header->isSectionHidden(f));
        // The last column shown stays: a table of no columns shows nothing to click.
        column->setEnabled(header->isSectionHidden(f) ||
                           header->hiddenSectionCount() < quarnel::FieldCount - 1);
        connect(column, &QAction::toggled, this, [this, header, f](bool on) {
            header->setSectionHidden(f, !on);
            if (!m_userSized)
                sizeColumns();
        });
    }
    menu.addSeparator();
    QAction* fit = menu.addAction(tr("Fit the columns to the window"));
    connect(fit, &QAction::triggered, this, [this] {
        m_userSized = false;
        sizeColumns();
    });
    menu.exec(header->mapToGlobal(at));
}

void FindWindow::showCount() {
    if (m_looking && m_session->isBusy()) {
        // Still looking: no count until the rows it counts are the ones shown.
        sayCount(tr("Looking\u2026"));
        return;
    }
    m_looking = false;
    const QLocale locale;
    // The total of the catalogue the rows shown are of.
    const std::shared_ptr<const quarnel::Catalogue>& shown = m_model->catalogue();
    const qsizetype total = shown ? shown->size() : 0;
    // The plural follows the total: "1 of 1 record", "0 of 2 records". While the rest of a
    // large file is read, the total is only what has been read so far.
    const int n = int(std::min<qsizetype>(total, std::numeric_limits<int>::max()));
    // Removed records are listed after the catalogue's in file order, and are none of its.
    const qsizetype removed =
        m_matched && shown ? qsizetype(m_matched->end() -
                                       std::partition_point(
                                           m_matched->begin(), m_matched->end(),
                                           [total](quint32 row) { return qsizetype(row) < total; }))
                           : 0;
    const QString found = locale.toString(qlonglong(m_model->recordCount()) - removed);
    QString text = m_whole ? tr("%1 of %Ln records", nullptr, n).arg(found)
                           : tr("%1 of at least %Ln records, reading\u2026", nullptr, n).arg(found);
    if (removed > 0)
        text += tr(", and %Ln removed", nullptr, int(std::min<qsizetype>(removed, INT_MAX)));
    else if (const std::shared_ptr<const quarnel::ChangeMarks> changes =
                 m_session->changesOf(shown);
             changes && changes->removed > 0 && !changes->removedRecords &&
             quarnel::parseQuery(m_filter->text()).asksForRemoved())
        text += tr(" (the records removed were too many to keep)");
    sayCount(text);
}

void FindWindow::showChanges() {
    const std::shared_ptr<const quarnel::FindSession::ChangeMarks>& changes = m_session->changes();
    m_model->setChanges(changes, tr("Added at the last read"), tr("Changed at the last read"),
                        tr("Removed at the last read"));
    m_table->viewport()->update(); // the table places its rows itself: all of it again
    // A filter of what changed finds other records now.
    if (m_catalogue && quarnel::parseQuery(m_filter->text()).asksForChanges())
        refresh();
    if (!changes || changes->catalogue != m_catalogue) {
        m_changes->hide();
        return;
    }
    const QLocale locale;
    // The time alone today, with its date on another day.
    const QString since = changes->since.date() == m_session->now().date()
                              ? locale.toString(changes->since.time(), QLocale::ShortFormat)
                              : locale.toString(changes->since, QLocale::ShortFormat);
    m_changes->setText(tr("%1 added, %2 changed, %3 removed since %4")
                           .arg(locale.toString(qulonglong(changes->added.size())),
                                locale.toString(qulonglong(changes->changed.size())),
                                locale.toString(qulonglong(changes->removed)), since));
    m_changes->show();
}

void FindWindow::sayCount(const QString& text) {
    if (text == m_count->text())
        return;
    m_count->setText(text);
    // A screen reader hears the count change, as it hears the table's name.
    m_table->setAccessibleDescription(text);
    QAccessibleEvent changed(m_count, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void FindWindow::sayError(const QString& said) {
    // The query quoted in it is shown as plain text, on one line.
    const QString error = quarnel::oneLine(said);
    const bool changed = error != m_error->text();
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    if (changed && !error.isEmpty()) {
        // Said at once, as an alert, whatever has the focus.
        QAccessibleEvent alert(m_error, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

bool FindWindow::browseHistory(bool back) {
    const QStringList& recent = m_history->recent();
    if (m_historyAt < 0 && (!back || recent.isEmpty()))
        return false; // Down on the user's own text goes on to the table
    int at = m_historyAt;
    if (back) {
        if (at < 0) {
            m_typed = m_filter->text();
            at = int(recent.size());
        }
        at = std::max(0, at - 1);
        // The newest query again is no step back when it is what the filter holds.
        if (m_historyAt < 0 && recent.value(at) == m_typed.trimmed() && at > 0)
            --at;
    } else {
        ++at;
    }
    const QScopedValueRollback browsing(m_browsing, true);
    if (at >= int(recent.size())) {
        m_historyAt = -1;
        m_filter->setText(m_typed);
    } else {
        m_historyAt = at;
        m_filter->setText(recent[at]);
    }
    m_rememberTimer->stop();
    return true;
}

void FindWindow::rememberQuery() {
    m_rememberTimer->stop();
    m_history->remember(m_filter->text());
}

void FindWindow::fillQueriesMenu() {
    m_queriesMenu->clear();
    QAction* save = m_queriesMenu->addAction(tr("Save this query\u2026"));
    save->setObjectName(QStringLiteral("saveQuery"));
    save->setEnabled(!m_filter->text().trimmed().isEmpty());
    connect(save, &QAction::triggered, this, &FindWindow::saveQuery);
    if (m_history->saved().empty())
        return;
    m_queriesMenu->addSeparator();
    QMenu* rename = new QMenu(tr("Rename"), m_queriesMenu);
    QMenu* remove = new QMenu(tr("Delete"), m_queriesMenu);
    for (const auto& [name, text] : m_history->saved()) {
        QAction* use = m_queriesMenu->addAction(name);
        use->setToolTip(text);
        connect(use, &QAction::triggered, this, [this, text = text] { m_filter->setText(text); });
        connect(rename->addAction(name), &QAction::triggered, this, [this, name = name] {
            bool ok = false;
            const QString newName = QInputDialog::getText(this, tr("Rename the query"),
                                                          tr("New name of “%1”:").arg(name),
                                                          QLineEdit::Normal, name, &ok);
            if (ok && !m_history->rename(name, newName))
                quarnel::openWarning(this, tr("A query is named so already, or the name is empty."),
                                     "renameQueryBox");
        });
        connect(remove->addAction(name), &QAction::triggered, this,
                [this, name = name] { m_history->remove(name); });
    }
    m_queriesMenu->addSeparator();
    m_queriesMenu->addMenu(rename);
    m_queriesMenu->addMenu(remove);
}

void FindWindow::saveQuery() {
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("Save this query"),
                                               tr("Name (quarnel --find @NAME runs it):"),
                                               QLineEdit::Normal, QString(), &ok);
    if (ok && !m_history->save(name, m_filter->text()))
        quarnel::openWarning(this, tr("A saved query needs a name."), "saveQueryBox");
}

void FindWindow::showCountsPane(bool shown) {
    m_counts->setVisible(shown);
    m_store->change(
        [shown](QSettings& settings) { settings.setValue(QStringLiteral("find/counts"), shown); });
    requestCounts();
}

void FindWindow::requestCounts() {
    if (!m_showCounts->isChecked() || !m_catalogue || !m_matched)
        return;
    m_counts->sayCounting();
    m_session->count(m_catalogue, m_matched,
                     m_counts->request(m_matchCase->isChecked(), m_matchAccents->isChecked()),
                     m_counts->byValue());
}

void FindWindow::closeEvent(QCloseEvent* event) {
    m_store->change([this](QSettings& saved) {
        saved.setValue(QStringLiteral("find/split"), m_split->saveState());
        saved.setValue(QStringLiteral("find/geometry"), saveGeometry());
        saved.setValue(QStringLiteral("find/columns"), m_table->horizontalHeader()->saveState());
        saved.setValue(QStringLiteral("find/columnsByUser"), m_userSized);
    });
    QWidget::closeEvent(event);
}

bool FindWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_filter && key->modifiers() == Qt::NoModifier &&
        ((key->key() == Qt::Key_Up && browseHistory(true)) ||
         (key->key() == Qt::Key_Down && browseHistory(false))))
        return true;
    if (watched == m_filter && key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) {
        // Down from the filter goes to the table, on its first row when none is current.
        m_table->setFocus(Qt::TabFocusReason);
        if (!m_table->currentIndex().isValid() && m_model->rowCount() > 0)
            m_table->setCurrentIndex(m_model->index(0, 0));
        return true;
    }
    if (watched == m_table && key->matches(QKeySequence::Copy)) {
        copyChosen();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
