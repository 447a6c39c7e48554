/*
 * Builds the window for sending a message again: the subject as a label, the recipient in a
 * prefilled field, and Send and Cancel buttons. Send goes through accept, which checks the trimmed
 * recipient with RecipientError. If the check fails, it shows a warning, puts focus back in the
 * field and leaves the window open. Callers read Recipient only after exec returns Accepted.
 */
#include "NtfSendAgain.h"

#include "MessageDlg.h"
#include "mail/MailAddress.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vistemar {

TfrmSendAgain::TfrmSendAgain(const QString& recipient, const QString& subject, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSendAgain"));
    setWindowTitle(QStringLiteral("Отправить ещё раз"));
    setAccessibleName(windowTitle());

    lbSbj = new QLabel(QStringLiteral("Тема: ") + subject, this);
    lbSbj->setObjectName(QStringLiteral("lbSbj"));
    // Plain text, so a subject containing markup is shown as typed rather than rendered.
    lbSbj->setTextFormat(Qt::PlainText);
    lbSbj->setWordWrap(true);
    edRecv = new QLineEdit(recipient, this);
    edRecv->setObjectName(QStringLiteral("edRecv"));
    edRecv->setMaxLength(255);
    edRecv->setMinimumWidth(320);
    edRecv->setAccessibleName(QStringLiteral("Получатель"));
    lbRecv = new QLabel(QStringLiteral("Получатель:"), this);
    lbRecv->setObjectName(QStringLiteral("lbRecv"));
    lbRecv->setBuddy(edRecv);

    btOK = new QPushButton(QStringLiteral("Отправить"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    // Default, so Return pressed in the field goes to accept and its check.
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    for (QPushButton* b : {btOK, btCancel})
        b->setAccessibleName(b->text());
    connect(btOK, &QPushButton::clicked, this, &TfrmSendAgain::accept);
    connect(btCancel, &QPushButton::clicked, this, &TfrmSendAgain::reject);

    auto* form = new QFormLayout;
    form->addRow(lbRecv, edRecv);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbSbj);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Selected, so typing replaces the old address at once.
    edRecv->setFocus();
    edRecv->selectAll();
}

QString TfrmSendAgain::Recipient() const
{
    // Trimmed, so spaces around a pasted address are not refused; a field of spaces becomes empty.
    return edRecv->text().trimmed();
}

QString TfrmSendAgain::RecipientError(const QString& recipient)
{
    // Checked first, so a blank field asks for an address rather than naming forbidden characters.
    if (recipient.isEmpty())
        return QStringLiteral("Укажите адрес получателя.");
    if (!IsSendableAddress(recipient))
        return QStringLiteral("Адрес получателя не может содержать пробелы, угловые скобки и "
                              "управляющие символы. Исправьте адрес.");
    return {};
}

void TfrmSendAgain::accept()
{
    const QString error = RecipientError(Recipient());
    if (!error.isEmpty()) {
        MessageDlg(this, QMessageBox::Warning, error);
        edRecv->setFocus();
        // Returning without the base accept keeps the window open and the typing intact.
        return;
    }
    QDialog::accept();
}

} // namespace vistemar
