// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/catalogueowner.h"
#include "engine/fieldfilter.h"
#include "engine/findsession.h"
#include "engine/savefound.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>

class QCheckBox;
class QCollator;
class QMessageBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTableView;
class QTimer;
class QToolButton;
class CountsPane;
class MatchDelegate;

namespace quarnel {
class FindTableModel;
class QueryHistory;
class UserStore;
} // namespace quarnel

// Find as you type in every field: a table of the whole catalogue, narrowed to the records
// that hold every word of the filter, sortable by any column. The window shows what its
// find session publishes (the filter and sort run there, off this thread; a filter the
// user has typed past is never shown).
class FindWindow : public QWidget {
    Q_OBJECT

public:
    explicit FindWindow(QWidget* parent = nullptr);
    ~FindWindow() override;

    // The catalogue to find in; the table follows it whenever it is replaced. Not whole:
    // the first records of a file whose rest is being read (the count says so).
    void setCatalogue(std::shared_ptr<const quarnel::Catalogue> catalogue, bool whole = true);
    // Follows the open catalogue: the table is found again in each new one (its chosen row
    // kept where the record still is), and says while its rest is still being read.
    void follow(const quarnel::CatalogueOwner* owner);
    // The file the catalogue was read from: found records are never saved over it.
    void setSourceFile(const QByteArray& path);
    // Writes the records shown, in the order shown, to path (see saveRecords), off this
    // thread, its progress in the count line (Esc stops it); what it did is said under the
    // count, a failure or a refusal in a message box. Returns whether it started: saveEnded
    // tells how it ended.
    bool saveFoundAs(const QString& path, quarnel::SaveFormat format);
    [[nodiscard]] bool isSaving() const { return m_session->isSaving(); }
    // Work that runs longer than this says so ("Looking…", a busy cursor).
    static constexpr int lookingAfterMs = 200;
    // The session the window shows; a test holds its work where it chooses.
    [[nodiscard]] quarnel::FindSession* session() const { return m_session; }
    // Shows the window on top, its filter text focused and selected for typing over.
    void showAndFocus();

    [[nodiscard]] quarnel::FindTableModel* tableModel() const { return m_model; }
    // The column the table is sorted by (-1: file order), and whether it runs backwards.
    [[nodiscard]] int sortColumn() const { return m_sortColumn; }
    [[nodiscard]] bool sortDescending() const { return m_descending; }
    [[nodiscard]] const std::vector<quarnel::FindSession::SortBy>& thenBy() const {
        return m_thenBy;
    }
    // Whether a filter or sort is still running.
    [[nodiscard]] bool isBusy() const { return m_session->isBusy(); }
    // The counts of a column's values among the records found, beside the table (shown with
    // the "Value counts" button or Ctrl+K).
    [[nodiscard]] CountsPane* countsPane() const { return m_counts; }
    // The queries asked before (Up and Down in the filter) and the saved ones.
    [[nodiscard]] quarnel::QueryHistory& history() const { return *m_history; }
    // A query is kept in the history once the filter has held it this long.
    static constexpr int rememberAfterMs = 1000;

signals:
    // The user chose the record at this catalogue position.
    void recordChosen(qsizetype record);
    // The table and the count show the latest filter and order.
    void resultShown();
    // A save ended: written whole, or not (stopped, or failed).
    void saveEnded(bool written);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Work = quarnel::FindSession::Work;
    // The constructor's steps.
    void makeControls();
    void makeTable();
    void layOut();
    void connectControls();
    void connectSession();
    // The size, place and column widths the user left it with.
    void restorePlace();
    // Asks the session for the records and order the controls say.
    void refresh();
    void showResult(const quarnel::FindSession::Result& result);
    // The record chosen before a new catalogue came, chosen again at now, the record of
    // the new one that stands for it (-1: none).
    void keepChosenRecord(qsizetype now);
    void headerClicked(int section);
    // The columns' captions, each column ordered by after the first numbered.
    void showSortCaptions();
    void chooseCurrent();
    void copyChosen();
    void cellMenu(const QPoint& at);
    void chooseSaveFile();
    void showSaveProgress(std::size_t written, std::size_t total);
    void sayLooking();
    // The title names the catalogue's file and its number of records.
    void showTitle();
    void saveFinished(const QString& path, std::size_t records, bool stopped, const QString& error);
    void sayOutOfMemory(const QString& what);
    // The counts pane shown or hidden (remembered), and the counts it shows asked for.
    void showCountsPane(bool shown);
    // Up (back) or Down (on) through the queries asked before; false when Down has nothing
    // further to bring back.
    bool browseHistory(bool back);
    void rememberQuery();
    void fillQueriesMenu();
    void saveQuery();
    void requestCounts();
    void showCount();
    // The count line's text, and the error under the filter (hidden when empty), each told
    // to screen readers when it changes.
    void sayCount(const QString& text);
    // What changed when the catalogue was last read again, beside the count.
    void showChanges();
    void sayError(const QString& said);
    // Columns as wide as a sample of the rows shown needs, the name and the fix sharing
    // what is left.
    void sizeColumns();
    // The header's menu: which columns show, and fitting them to the window again.
    void columnsMenu(const QPoint& at);
    [[nodiscard]] quarnel::FindQuery query() const;

    QLineEdit* m_filter = nullptr;
    QComboBox* m_field = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QCheckBox* m_matchAccents = nullptr;
    QTableView* m_table = nullptr;
    QSplitter* m_split = nullptr;
    CountsPane* m_counts = nullptr;
    QToolButton* m_showCounts = nullptr;
    QToolButton* m_queries = nullptr;
    QMenu* m_queriesMenu = nullptr;
    std::unique_ptr<quarnel::UserStore> m_store;
    std::unique_ptr<quarnel::QueryHistory> m_history;
    QTimer* m_rememberTimer = nullptr;
    int m_historyAt = -1;    // the query brought back, or -1 while the user's own text shows
    QString m_typed;         // what the user had typed before going back
    bool m_browsing = false; // the filter's text is being set from the history
    // The records of the last result shown, in file order: what the counts count.
    std::shared_ptr<const quarnel::RowList> m_matched;
    QLabel* m_count = nullptr;
    QLabel* m_changes = nullptr; // what the last read again changed
    QLabel* m_error = nullptr;   // why the filter is no query
    QLabel* m_status = nullptr;  // what the last save did
    QTimer* m_lookingTimer = nullptr;
    bool m_looking = false; // the count line says "Looking…" until the result is shown
    bool m_placed = false;
    QByteArray m_sourceFile; // placed by the user, or beside the main window already
    quarnel::FindTableModel* m_model = nullptr;
    MatchDelegate* m_matches = nullptr;
    bool m_columnsSized = false; // by the user (remembered), or from the first result
    // The user has sized a column: the columns keep their widths (remembered); until then
    // they fit the window as it is resized.
    bool m_userSized = false;
    bool m_fitting = false; // the columns are being fitted, not sized by the user

    std::shared_ptr<const quarnel::Catalogue> m_catalogue;
    bool m_whole = true;
    // The record chosen in the catalogue before, until the new one's table is shown.
    std::optional<std::pair<std::shared_ptr<const quarnel::Catalogue>, qsizetype>> m_keepChosen;
    bool m_keepingChoice = false;
    bool m_anotherFile = false; // the catalogue coming is of another file, not read again
    QPointer<QMessageBox> m_memoryBox;
    int m_sortColumn = -1;
    bool m_descending = false;
    // Further columns to order by where the sort column's values are equal (Shift+click).
    std::vector<quarnel::FindSession::SortBy> m_thenBy;
    quarnel::FindSession* m_session;
};
