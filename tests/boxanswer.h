// SPDX-License-Identifier: MIT
#pragma once

// Answers a modal window (a message box, a file dialog) that a test's next step opens. It
// may open only after the event loop has run a while (a search or a read runs on other
// threads first), so this looks for it every few milliseconds, for a bounded time, instead
// of exactly once.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

template <typename Modal>
void whenModalOpens(std::function<void(Modal*)> answer, int triesLeft = 2000) {
    QTimer::singleShot(triesLeft == 2000 ? 0 : 5, qApp, [answer = std::move(answer), triesLeft] {
        if (auto* modal = qobject_cast<Modal*>(QApplication::activeModalWidget())) {
            answer(modal);
            return;
        }
        if (triesLeft > 0)
            whenModalOpens<Modal>(answer, triesLeft - 1);
    });
}

inline void whenBoxOpens(std::function<void(QMessageBox*)> answer) {
    whenModalOpens<QMessageBox>(std::move(answer));
}

// Notes the next message box's text in said and presses its OK.
inline void noteBoxAndPressOk(QString& said) {
    whenBoxOpens([&said](QMessageBox* box) {
        said = box->text();
        box->button(QMessageBox::Ok)->click();
    });
}
