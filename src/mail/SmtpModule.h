#pragma once

#include "NtfMail.h"

#include <QString>

// The sending of a message lives in a module of its own (vistemar_smtp.so) with Qt Network
// and TLS behind it, loaded at the first message: a workstation that sends nothing never
// loads them, and its start-up does not pay for them.
namespace vistemar {

// The module's entry point (the symbol vistemar_send_ntf_mail): SendNtfMail's contract.
using TSendNtfMailEntry = int (*)(const QString& fromEml, const QString& recv,
                                  const QString& smtpUsr, const QString& smtpPwd,
                                  const QString& smtpSrv, const QString& smtpPrt,
                                  const QString& fromNm, const QString& sbj, const QString& msg,
                                  const TNtfMailOptions& options, TNtfMailReport* report);

// SendNtfMail inside the module.
int SendNtfMailHere(const QString& fromEml, const QString& recv, const QString& smtpUsr,
                    const QString& smtpPwd, const QString& smtpSrv, const QString& smtpPrt,
                    const QString& fromNm, const QString& sbj, const QString& msg,
                    const TNtfMailOptions& options, TNtfMailReport* report);

} // namespace vistemar
