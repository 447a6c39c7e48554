#pragma once

#include <QString>

class QSqlDatabase;

namespace vistemar {

// The order of people's names on an SQLite file: Russian dictionary order through Qt's
// collator (ICU), as a PostgreSQL server with an ru-RU ICU collation sorts them. Letters
// compare before letter case, so "евдокимова" comes between "Абрамова" and "Жукова", and Ё
// comes right after Е; case decides only between names that are otherwise the same.
//
// The statements name no collation: the SQLite translation adds `COLLATE <kNameCollation>`
// to an ORDER BY term that is a name column (one whose name ends in "Nm"), so the file stays
// readable by any SQLite tool.
inline const QString kNameCollation = QStringLiteral("ru_RU");

// Registers the collation on an open QSQLITE connection; a connection of another driver is
// left alone. Each connection gets a collator of its own, so it may be used on any one
// thread. Throws EDatabaseError when SQLite refuses it.
void InstallNameCollation(const QSqlDatabase& db);

} // namespace vistemar
