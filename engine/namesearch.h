// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/namehits.h"

#include <QObject>
#include <QString>
#include <QStringView>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace quarnel {

// The records whose name contains text, in catalogue order. The match is exact and
// case-sensitive, character for character; an empty text matches every non-empty name
// and an empty name matches nothing. Large catalogues are searched in parts on several
// threads (workers; 0: one for each core the process may use); the result is the same.
[[nodiscard]] NameHits findNames(const Catalogue& catalogue, QStringView text,
                                 unsigned workers = 0);

// Names searched again in a catalogue read anew, off the caller's thread: what a window of
// results shows of the new version, found without holding that window up.
class NamesAgain : public QObject {
    Q_OBJECT

public:
    explicit NamesAgain(QObject* parent = nullptr) : QObject(parent) {}
    // Waits for the searches still running (their answers are dropped).
    ~NamesAgain() override;
    NamesAgain(const NamesAgain&) = delete;
    NamesAgain& operator=(const NamesAgain&) = delete;

    // Searches text in now, and looks up record chosen of before (-1: none) in now; found()
    // gives both. A later search replaces one whose answer has not come.
    void search(std::shared_ptr<const Catalogue> now, QString text,
                std::shared_ptr<const Catalogue> before, qsizetype chosen);

Q_SIGNALS:
    // The records of now whose name holds the text, and where the chosen record is in now
    // (-1: nowhere, or none was chosen).
    void found(const std::shared_ptr<const quarnel::Catalogue>& now,
               const quarnel::NameHits& records, qsizetype chosen);

private:
    struct Job {
        std::unique_ptr<std::jthread> thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Job> m_jobs;
    quint64 m_serial = 0;
};

} // namespace quarnel
