// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/catalogueowner.h"
#include "catalogue/reader.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMessageBox;
class QMenu;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class Form2;
class frmAbout;
class FindWindow;

namespace quarnel {
class NameListModel;
class NameListView;
class BoxEdit;
} // namespace quarnel

// The main window: the list of every game, the selected game's record, the four
// navigation buttons, the search box and the About button.
class Form1 : public QWidget {
    Q_OBJECT

public:
    // Reads the catalogue from Data.txt beside the executable.
    explicit Form1(QWidget* parent = nullptr);
    // Reads the catalogue from the given file (for tests and benchmarks).
    explicit Form1(const QString& cataloguePath, QWidget* parent = nullptr);
    // Shows the catalogue being read (the program starts reading before Qt starts).
    explicit Form1(quarnel::PendingLoad reading, QWidget* parent = nullptr);
    // Shows what owner publishes, and takes it as its own child.
    explicit Form1(quarnel::CatalogueOwner* owner, QWidget* parent = nullptr);
    ~Form1() override;

    [[nodiscard]] const quarnel::Catalogue& catalogue() const { return *m_owner->catalogue(); }
    [[nodiscard]] quarnel::CatalogueOwner* owner() const { return m_owner; }
    // The selected record's position in the catalogue, or -1 with nothing selected.
    [[nodiscard]] qsizetype selectedRow() const;
    // Selects the record at row, scrolls it into view and shows it.
    void selectRecord(qsizetype row);

    // A box shows at most this many characters of a field, then an ellipsis: laying out a
    // damaged file's megabyte-long field would stall the window, and no box could show it.
    // Control characters show as their visible symbols.
    static constexpr qsizetype boxTextLimit = 10000;
    [[nodiscard]] static QString boxText(QString field);

    // Asks for the catalogue at path, shown once read with nothing selected. The catalogue
    // on screen stays until then, and stays when the file cannot be read: a message box
    // names the file and the reason.
    void openCatalogue(const QString& path);
    // Reads the open catalogue again, in the same way; the selected record stays selected
    // where it still is.
    void reloadCatalogue();
    // The file the catalogue on screen was read from, or is to be read from.
    [[nodiscard]] QString cataloguePath() const;
    // Whether a large catalogue's first records are shown and the rest is still to come.
    [[nodiscard]] bool readingRest() const { return !m_owner->isWhole(); }
    // Why the catalogue read at start-up could not be read; empty when it was.
    [[nodiscard]] QString startError() const { return m_startError; }
    // Says startError() in a message box too: a user who opened a file from the file
    // manager sees no terminal.
    void reportStartError();
    // The window's menu of commands (a right-click on the window, its list or a box's frame).
    [[nodiscard]] QMenu* commandMenu() const { return m_menu; }

    [[nodiscard]] Form2* resultsWindow() const { return m_results; }
    // The Find window, once it has been opened; otherwise null.
    [[nodiscard]] FindWindow* findWindow() const { return m_find; }
    // The About window while it is open, otherwise null.
    [[nodiscard]] frmAbout* aboutWindow() const;

signals:
    // A catalogue read after start-up is on screen (ok), or could not be read (the old one
    // stays).
    void catalogueLoaded(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // buildControls's steps.
    void nameForScreenReaders();
    void setFocusOrder();
    void connectControls();
    void buildCommands();
    void follow();
    // What the owner published: the list, the selection and the other windows follow.
    void catalogueChanged(const std::shared_ptr<const quarnel::Catalogue>& previous,
                          quarnel::CatalogueOwner::Change change);
    void readFailed(quarnel::CatalogueOwner::Request request, const QString& shownPath);
    // The busy cursor while a read runs, the wait cursor while an action waits for one.
    void updateCursor();
    // Done once the whole catalogue is there: what the user asked for before.
    void doWhatWaited();
    void sayStartFailure();
    void showResult(qsizetype record);
    void chooseCatalogueFile();
    void goToSearch();
    // Handles a file dragged onto any part of the window, boxes included.
    bool handleDrag(QEvent* event);

    void copySelectedRecord();
    void showSelectedRecord();
    void firstRecord();
    void previousRecord();
    void nextRecord();
    void lastRecord();
    void search();
    void openAbout();
    void openFind();

    quarnel::CatalogueOwner* m_owner = nullptr;
    quarnel::NameListModel* m_names = nullptr;
    Form2* m_results = nullptr;
    bool m_searching = false;
    // The selected row as a mouse button last went down on the list, until its click.
    static constexpr qsizetype noPress = -2;
    qsizetype m_rowAtPress = noPress;
    QString m_startError;
    // Actions that wait for the whole catalogue, done once it is read.
    bool m_reportWhenRead = false;
    bool m_searchWhenRead = false;
    bool m_lastWhenRead = false;
    bool m_bottomWhenRead = false;
    // A failed read's box is open (automatic reloads wait for it rather than open another).
    QPointer<QMessageBox> m_readErrorBox;
    bool m_changeFailureSaid = false;
    std::optional<Qt::CursorShape> m_cursor; // the override cursor this window set

    QMenu* m_menu = nullptr;
    QAction* m_copyAction = nullptr;
    QPointer<frmAbout> m_about;
    FindWindow* m_find = nullptr;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    quarnel::BoxEdit* Text1 = nullptr;
    quarnel::BoxEdit* Text2 = nullptr;
    quarnel::BoxEdit* Text3 = nullptr;
    quarnel::BoxEdit* Text4 = nullptr;
    quarnel::BoxEdit* Text5 = nullptr;
    quarnel::BoxEdit* Text6 = nullptr;
    quarnel::BoxEdit* Text7 = nullptr;
    QLineEdit* Text8 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command6 = nullptr;
    quarnel::NameListView* List1 = nullptr;
};
