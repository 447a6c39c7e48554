#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vistemar {

// The small window "Отправить ещё раз" for an expired or failed message: its subject, and
// its recipient in a field "Получатель:" to correct before the message is queued again.
// OK ("Отправить") is refused, with a message and the typing kept, for an empty recipient
// or one that cannot go into an SMTP command.
class TfrmSendAgain : public QDialog
{
    Q_OBJECT

public:
    TfrmSendAgain(const QString& recipient, const QString& subject, QWidget* parent = nullptr);

    QLabel* lbSbj;
    QLabel* lbRecv;
    QLineEdit* edRecv;
    QPushButton* btOK;
    QPushButton* btCancel;

    QString Recipient() const;
    // Why the recipient cannot be used, or empty.
    static QString RecipientError(const QString& recipient);

public Q_SLOTS:
    void accept() override;
};

} // namespace vistemar
