// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/catalogueowner.h"
#include "engine/namesearch.h"

#include <QDialog>
#include <QPoint>
#include <memory>
#include <optional>
#include <vector>

class QListView;

namespace quarnel {
class NameListModel;
}

// The results window: the names the last search found, in catalogue order. Choosing one,
// by click or arrow keys, asks the main window to show that record.
class Form2 : public QDialog {
    Q_OBJECT

public:
    explicit Form2(QWidget* parent = nullptr);

    // Replaces the previous search's results: those of text in catalogue.
    void showResults(std::shared_ptr<const quarnel::Catalogue> catalogue, quarnel::NameHits records,
                     const QString& text = QString());
    // Follows the open catalogue: when it is read again or another is opened, the last
    // search is made again on it, so that no result stands for a record of a catalogue
    // that is gone (nor keeps it in memory).
    void follow(const quarnel::CatalogueOwner* owner);
    [[nodiscard]] int resultCount() const;
    // Shows the window where the user last left it in this session; the first time beside
    // main (to its right where the screen has room, else to its left, else below), inside
    // the screen's free area, so that it does not cover the record that a choice shows.
    void showBeside(const QWidget* main);
    // The catalogue the shown results were found in, which recordChosen's records are of.
    [[nodiscard]] std::shared_ptr<const quarnel::Catalogue> resultsCatalogue() const;

signals:
    void recordChosen(qsizetype record);
    // Ctrl+F: the user asks for the Find window.
    void findRequested();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void chooseSelected();

    quarnel::NameListModel* m_results = nullptr;
    quarnel::NamesAgain* m_again = nullptr; // the results searched again after a read
    QString m_searchedFor;
    bool m_chosenOnPress = false;
    // Where the window was when it was last hidden; none before it was first shown.
    std::optional<QPoint> m_lastPlace;
    QListView* List1 = nullptr;
};
