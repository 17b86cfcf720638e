#pragma once

#include <QApplication>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "ui/kit/ConfirmBox.h"
#include "ui/kit/WarningBox.h"

// Answers every modal box that opens, as the operator would, looking every 20 ms: a question
// (ConfirmBox) with the next of the given answers, then with `otherwise`; a message (WarningBox)
// by closing it. Any other box is offered to `other` first (it returns true when it dealt with
// the box, or when the box is the one the test drives itself) and else closed. Keeps what was
// asked and told, and everything in the order seen (other boxes by their class name).
class ModalAnswerer {
  public:
    explicit ModalAnswerer(QList<bool> answers = {}, bool otherwise = false)
        : m_answers(std::move(answers)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, otherwise] {
            QWidget* box = QApplication::activeModalWidget();
            if (auto* confirm = qobject_cast<ConfirmBox*>(box)) {
                asked << confirm->text();
                seen << confirm->text();
                if (beforeAnswer) {
                    beforeAnswer();
                }
                const bool yes = m_answers.isEmpty() ? otherwise : m_answers.takeFirst();
                yes ? confirm->acceptDialog() : confirm->rejectDialog();
            } else if (auto* warning = qobject_cast<WarningBox*>(box)) {
                told << warning->text();
                seen << warning->text();
                warning->close();
            } else if (box && !(other && other(box))) {
                const QString name = QLatin1String(box->metaObject()->className());
                told << name;
                seen << name;
                box->close();
            }
        });
        m_timer.start(20);
    }
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    std::function<bool(QWidget*)> other;
    std::function<void()> beforeAnswer;
    QStringList asked;
    QStringList told;
    QStringList seen;

  private:
    QList<bool> m_answers;
    QTimer m_timer;
};
