#pragma once

// Answers a modal message box that a test's next step opens. The box may open only after
// the event loop has run a while (a search runs on other threads first), so this looks
// for it every few milliseconds, for a bounded time, instead of exactly once.

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

inline void whenBoxOpens(std::function<void(QMessageBox*)> answer, int triesLeft = 2000) {
    QTimer::singleShot(triesLeft == 2000 ? 0 : 5, qApp, [answer = std::move(answer), triesLeft] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            answer(box);
            return;
        }
        if (triesLeft > 0)
            whenBoxOpens(answer, triesLeft - 1);
    });
}
