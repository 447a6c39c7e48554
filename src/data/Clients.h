#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace vistemar {

class TConnection;

// The salon's clients as the works name them. Two tables kept by the data layer beside
// tbDT (schema version 4) make them quick to find among years of works:
// - tbDTPh: one row per work with a phone, its key (PhoneKey) — a client's works by phone;
// - tbClnt: one row per phone key and name key (NameKey) ever stored, with the latest begin
//   stored for it — the few thousand clients searched by any part of a phone or name.
// Both are derived from tbDT: StoreWork/ForgetWork follow every saved or deleted work in the
// same transaction, Rebuild makes them again from tbDT.
// The works' names and texts have a text index too: on SQLite the FTS5 table tbDTTx
// (trigrams) kept by triggers on tbDT, on the server pg_trgm's indexes on tbDT's columns.

struct TClientSuggestion
{
    QString Nm;  // as stored on the client's latest work
    QString Tel; // likewise
    int Visits = 0;
    QDateTime Last; // the latest begin
    // "Орлова Екатерина — +7 900 111-22-33 (5 визитов, последний 17.03.2026)"
    QString Text() const;
};

struct TClientWork
{
    int DTID = 0;
    QDateTime BeginDT;
    QString MstrNm;
    QString ClntNm;
    QString ClntTel;
    QString Txt;
};

struct TClientHistory
{
    int Visits = 0;           // every work with the phone, this one included when stored
    QList<TClientWork> Works; // the others, newest first
};

enum class TClientField { Phone, Name };

namespace Clients {

inline constexpr int MaxSuggestions = 10;
// The history and the search show at most this many works.
inline constexpr int MaxWorks = 200;

// The tables and their indexes (the schema upgrade's step), filled from tbDT.
void CreateTables(TConnection& c);

// After a work was stored (inside the saving transaction): its phone and name as typed.
void StoreWork(TConnection& c, const QVariant& workId, const QVariant& name, const QVariant& tel,
               const QVariant& begin);
// Before a work is deleted.
void ForgetWork(TConnection& c, const QVariant& workId);
// Makes both tables and the text index again from tbDT (a copy of another database, or works
// stored by a program that did not keep them). Holds one entry per client, not per work.
void Rebuild(TConnection& c);

// Whether typed text is enough to look for clients: three digits of a phone, three letters
// of a name.
bool EnoughToSuggest(const QString& typed, TClientField field);
// The clients whose phone key or name contains the typed part, most recent first, at most
// MaxSuggestions; empty when EnoughToSuggest is false.
QList<TClientSuggestion> Suggest(TConnection& c, const QString& typed, TClientField field);

// The works with the same phone key as tel other than exceptWork (null for a new work).
TClientHistory History(TConnection& c, const QString& tel, const QVariant& exceptWork);

// Works whose client name, phone or text contains the typed text, newest first, at most
// MaxWorks. Phones match by PhoneKeyParts, names by NameKey and by the text index (any case);
// texts by the text index: three characters or more as a part in any case (SQLite's FTS5
// trigrams, the server's ILIKE), fewer by LIKE.
QList<TClientWork> Search(TConnection& c, const QString& text);
// The works with the latest begins looked at first by the text index of SQLite.
inline constexpr int SearchWindow = 20000;
// The same with its limits given (tests): at most `limit` works, the `window` latest first.
QList<TClientWork> Search(TConnection& c, const QString& text, int limit, int window);

} // namespace Clients
} // namespace vistemar
