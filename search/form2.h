// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"

#include <QDialog>
#include <memory>
#include <vector>

class QListView;

namespace quarnel {
class ResultListModel;
}

// The results window: the names the last search found, in catalogue order. Choosing one,
// by click or arrow keys, asks the main window to show that record.
class Form2 : public QDialog {
    Q_OBJECT

public:
    explicit Form2(QWidget* parent = nullptr);

    // Replaces the previous search's results.
    void showResults(std::shared_ptr<const quarnel::Catalogue> catalogue,
                     std::vector<qsizetype> records);
    [[nodiscard]] int resultCount() const;
    // The catalogue the shown results were found in, which recordChosen's records are of.
    [[nodiscard]] std::shared_ptr<const quarnel::Catalogue> resultsCatalogue() const;

signals:
    void recordChosen(qsizetype record);
    // Ctrl+F: the user asks for the Find window.
    void findRequested();

private:
    void chooseSelected();

    quarnel::ResultListModel* m_results = nullptr;
    bool m_chosenOnPress = false;
    QListView* List1 = nullptr;
};
