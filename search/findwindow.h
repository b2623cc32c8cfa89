// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/catalogueowner.h"
#include "finding/fieldfilter.h"
#include "finding/rowsort.h"
#include "finding/savefound.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class QCheckBox;
class QCollator;
class QMessageBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class MatchDelegate;

namespace quarnel {
class FindTableModel;
}

// Find as you type in every field: a table of the whole catalogue, narrowed to the records
// that hold every word of the filter, sortable by any column. Filtering and sorting run on
// other threads; a filter the user has typed past is abandoned, never shown.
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
    void setSourceFile(const QByteArray& path) { m_sourceFile = path; }
    // Writes the records shown, in the order shown, to path (see saveRecords); a failure
    // or a refusal is said in a message box. Returns whether it wrote them.
    bool saveFoundAs(const QString& path, quarnel::SaveFormat format);
    // Shows the window on top, its filter text focused and selected for typing over.
    void showAndFocus();

    [[nodiscard]] quarnel::FindTableModel* tableModel() const { return m_model; }
    // The column the table is sorted by (-1: file order), and whether it runs backwards.
    [[nodiscard]] int sortColumn() const { return m_sortColumn; }
    [[nodiscard]] bool sortDescending() const { return m_descending; }
    // Whether a filter or sort is still running.
    [[nodiscard]] bool isBusy() const { return m_shownSerial != m_serial; }

signals:
    // The user chose the record at this catalogue position.
    void recordChosen(qsizetype record);
    // The table and the count show the latest filter and order.
    void resultShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Starts filtering (when the filter changed) and sorting for what the controls say.
    void refresh();
    // firstScreen: only the first rows are in their order yet; the job goes on.
    void finishJob(quint64 serial, quarnel::FindQuery query,
                   std::shared_ptr<const quarnel::RowList> matched,
                   std::shared_ptr<const quarnel::RowList> shown, bool firstScreen = false);
    void forgetJob(quint64 serial);
    void forgetJobLater(quint64 serial);
    // The found records in the order of field, from the column's kept order where there is
    // one; on a job's thread.
    std::shared_ptr<const quarnel::RowList>
    sortFound(quint64 serial, const quarnel::FindQuery& want,
              const std::shared_ptr<const quarnel::Catalogue>& catalogue,
              const std::shared_ptr<const quarnel::RowList>& matched, quarnel::Field field,
              bool descending, const QCollator& collator,
              const std::shared_ptr<std::atomic<bool>>& stop);
    void headerClicked(int section);
    void chooseCurrent();
    void copyChosen();
    void cellMenu(const QPoint& at);
    void chooseSaveFile();
    void finishCopy(const std::shared_ptr<QString>& text, bool failed);
    // A filter and sort, on a thread of its own; its result is posted to finishJob.
    struct FoundLater;
    // after: the job before, whose records this one narrows (filterAfter: with another
    // filter; else only a new order); base and filter are for when it has none to give.
    // found: where this one's records go for the job after it.
    void work(quint64 serial, const quarnel::FindQuery& want,
              const std::shared_ptr<const quarnel::Catalogue>& catalogue,
              std::shared_ptr<const quarnel::RowList> base, bool filter, int column,
              bool descending, const QCollator& collator,
              const std::shared_ptr<std::atomic<bool>>& stop,
              const std::shared_ptr<FoundLater>& after, bool filterAfter,
              const std::shared_ptr<FoundLater>& found);
    // What could not be done for want of memory: abandoned, said in one box at a time.
    void outOfMemory(quint64 serial, const QString& what);
    void sayOutOfMemory(const QString& what);
    void showCount();
    // Columns as wide as a sample of the rows shown needs, the name taking what is left.
    void sizeColumns();
    [[nodiscard]] quarnel::FindQuery query() const;

    QLineEdit* m_filter = nullptr;
    QComboBox* m_field = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QCheckBox* m_matchAccents = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_error = nullptr; // why the filter is no query
    bool m_placed = false;
    QByteArray m_sourceFile; // placed by the user, or beside the main window already
    quarnel::FindTableModel* m_model = nullptr;
    MatchDelegate* m_matches = nullptr;
    bool m_columnsSized = false; // by the user (remembered), or from the first result

    std::shared_ptr<const quarnel::Catalogue> m_catalogue;
    bool m_whole = true;
    // The record chosen in the catalogue before, until the new one's table is shown.
    std::optional<std::pair<std::shared_ptr<const quarnel::Catalogue>, qsizetype>> m_keepChosen;
    bool m_keepingChoice = false;
    QPointer<QMessageBox> m_memoryBox;
    // The last filter shown and its records in file order: the next filter may narrow it,
    // and a new order needs no new filter.
    quarnel::FindQuery m_doneQuery;
    std::shared_ptr<const quarnel::RowList> m_doneRows;
    int m_sortColumn = -1;
    bool m_descending = false;

    // The compact sort keys of each column, kept while the catalogue is the same; shared
    // with the jobs, which make them the first time a column is sorted.
    struct SortKeyCache {
        std::mutex mutex;
        std::weak_ptr<const quarnel::Catalogue> catalogue;
        std::array<std::shared_ptr<const quarnel::SortKeys>, quarnel::FieldCount> keys;
        // Every record in each column's ascending order, once it has been sorted whole.
        std::array<std::shared_ptr<const quarnel::RowList>, quarnel::FieldCount> orders;
        // And descending, once asked for over every record.
        std::array<std::shared_ptr<const quarnel::RowList>, quarnel::FieldCount> descending;
        // Where each value starts in the ascending order.
        std::array<std::shared_ptr<const quarnel::ValueStarts>, quarnel::FieldCount> starts;
    };
    std::shared_ptr<SortKeyCache> m_sortKeys = std::make_shared<SortKeyCache>();

    // A job's found records, for a job after it that narrows its filter: that one waits for
    // them instead of looking through more records from scratch.
    struct FoundLater {
        std::mutex mutex;
        std::condition_variable ready;
        bool done = false;
        std::shared_ptr<const quarnel::RowList> rows; // none: stopped or failed
        // Set when a later job takes these: the result is not shown, so not sorted.
        std::atomic<bool> taken{false};
        // Waiting for the job before, looking, or skipped: a later job that narrows it
        // waits in its place while it has not begun to look.
        enum State { Waiting, Looking, Skipped };
        std::atomic<int> state{Waiting};
        void publish(std::shared_ptr<const quarnel::RowList> found);
    };
    struct Running {
        quarnel::FindQuery query;
        std::shared_ptr<const quarnel::Catalogue> catalogue;
        std::shared_ptr<FoundLater> found;
        // The job it waits for, and that one's filter; none when it looks from the start.
        std::shared_ptr<FoundLater> after;
        quarnel::FindQuery afterQuery;
    };
    std::optional<Running> m_running; // the newest job that filters

    std::vector<std::pair<quint64, std::jthread>> m_jobs;
    // A copy being written, and how to stop it; none while no copy runs.
    std::unique_ptr<std::jthread> m_copy;
    std::shared_ptr<std::atomic<bool>> m_copyStop;
    std::shared_ptr<std::atomic<bool>> m_stop;
    quint64 m_serial = 0;
    quint64 m_shownSerial = 0;
};
