#pragma once

#include "DataSet.h"

#include <QDate>
#include <QList>

namespace vistemar {

class TConnection;

// The tables of the shared database and the fields the datasets read from them.
namespace Schema {

QList<TFieldDef> MstrFields(); // tbMstr
QList<TFieldDef> DTFields();   // tbDT (also qrMstrDay)
QList<TFieldDef> NtfFields();  // tbNtf without the calculated fields
QList<TFieldDef> CfgFields();  // tbCfg
// The stored fields' names as a statement's column list ("DTID, Mstr, ..."): a statement
// kept prepared names its columns. `prefix` goes before each name ("done." for a CTE's).
QString Columns(const QList<TFieldDef>& fields, const QString& prefix = {});
QList<TFieldDef> MstrHrsFields(); // tbMstrHrs, a master's week
QList<TFieldDef> MstrExcFields(); // tbMstrExc, a master's dated exceptions

struct TTableDef
{
    QString name;
    QList<TFieldDef> fields; // the stored columns, key first
};
// Every table that holds the salon's rows (not the schema version), in the order a copy
// fills them.
QList<TTableDef> Tables();

// SQLite: the CHECK of a date-time column. It holds the fixed storage text only, so that
// comparisons in SQL are exact comparisons of clock times.
QString DateTimeCheck(const QString& column);

// Creates the tables of the first release, their indexes and the configuration row with
// default templates, and upgrades them to the current version (SchemaUpgrade), in one
// transaction.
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
