#pragma once

#include "DataSet.h"

#include <QDate>
#include <QList>

namespace vistemar {

class TConnection;

// The four tables of the shared database and the fields the datasets read from them.
namespace Schema {

QList<TFieldDef> MstrFields(); // tbMstr
QList<TFieldDef> DTFields();   // tbDT (also qrMstrDay)
QList<TFieldDef> NtfFields();  // tbNtf without the calculated fields
QList<TFieldDef> CfgFields();  // tbCfg

// Creates the tables, their indexes and the configuration row with default templates,
// in one transaction.
void Create(TConnection& connection);

// Adds a few masters and works of the given day, so a first start shows a schedule.
void AddDemoData(TConnection& connection, QDate day);

// The default texts of the configuration row.
QString DefaultRecipientTemplate();
QString DefaultSubjectTemplate();
QString DefaultBookingTemplate();
QString DefaultReminderTemplate();
QString DefaultSharedSettings();

} // namespace Schema
} // namespace vistemar
