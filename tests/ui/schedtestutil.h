#pragma once

// Helpers of the schedule's window tests: answering the modal windows that a handler opens
// (the work editor, message boxes, the calendar) from inside the handler's modal loop.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace schedtest {

// Runs `act` once on the next modal window that appears (checked every 10 ms) while the
// caller blocks in a modal loop. Keep it alive for the duration of that call.
class TOnModal
{
public:
    explicit TOnModal(std::function<void(QWidget*)> act)
        : m_act(std::move(act))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == m_seen || !modal->isVisible())
                return;
            m_seen = modal;
            m_timer.stop();
            ++m_count;
            m_act(modal);
        });
        m_timer.start();
    }
    int Count() const { return m_count; }

private:
    std::function<void(QWidget*)> m_act;
    QTimer m_timer;
    QWidget* m_seen = nullptr;
    int m_count = 0;
};

// Answers the next message box with `button`, recording its text.
inline std::unique_ptr<TOnModal> answerMessage(QString& text, QMessageBox::StandardButton button)
{
    return std::make_unique<TOnModal>([&text, button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        text = box->text();
        box->button(button)->click();
    });
}

} // namespace schedtest
