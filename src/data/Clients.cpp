#include "Clients.h"

#include "Connection.h"
#include "Schema.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Phone.h"
#include "core/Value.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>

namespace vistemar {

Q_LOGGING_CATEGORY(lcClients, "vistemar.clients", QtInfoMsg)

QString TClientSuggestion::Text() const
{
    return QStringLiteral("%1 — %2 (%3, последний %4)")
        .arg(Nm, Tel, VisitsText(Visits), Last.date().toString(QStringLiteral("dd.MM.yyyy")));
}

namespace Clients {

namespace {

QString text(const QVariant& v)
{
    return IsNull(v) ? QString() : v.toString();
}

// A LIKE pattern for "contains": the characters that LIKE or an escape would read are
// dropped from what was typed (they never occur in keys).
QString containing(QString part)
{
    part.remove(QLatin1Char('%'));
    part.remove(QLatin1Char('_'));
    part.remove(QLatin1Char('\\'));
    return QLatin1Char('%') + part + QLatin1Char('%');
}

int letters(const QString& s)
{
    return int(std::count_if(s.begin(), s.end(), [](QChar ch) { return ch.isLetter(); }));
}

void rememberClient(TConnection& c, const QString& phone, const QString& name,
                    const QVariant& begin)
{
    TParams p;
    p.Set(QStringLiteral("pPh"), phone);
    p.Set(QStringLiteral("pNm"), name);
    QSqlQuery q = c.Execute(
        QStringLiteral("SELECT LastDt FROM tbClnt WHERE PhD = :pPh AND NmKey = :pNm;"), p);
    p.Set(QStringLiteral("pDt"), begin);
    if (!q.next()) {
        c.Execute(QStringLiteral("INSERT INTO tbClnt (PhD, NmKey, LastDt) VALUES (:pPh, :pNm, "
                                 ":pDt);"),
                  p);
    } else if (!IsNull(begin) && (q.isNull(0) || q.value(0).toDateTime() < begin.toDateTime())) {
        c.Execute(QStringLiteral("UPDATE tbClnt SET LastDt = :pDt WHERE PhD = :pPh AND "
                                 "NmKey = :pNm;"),
                  p);
    }
}

// The works read by a statement selecting DTID, BeginDT, MstrNm, ClntNm, ClntTel, Txt.
QList<TClientWork> readWorks(QSqlQuery& q)
{
    QList<TClientWork> works;
    while (q.next()) {
        TClientWork w;
        w.DTID = q.value(0).toInt();
        w.BeginDT = q.isNull(1) ? QDateTime() : q.value(1).toDateTime();
        w.MstrNm = text(q.value(2));
        w.ClntNm = text(q.value(3));
        w.ClntTel = text(q.value(4));
        w.Txt = text(q.value(5));
        works << w;
    }
    return works;
}

const QString kWorkColumns =
    QStringLiteral("SELECT tbDT.DTID, tbDT.BeginDT, tbMstr.MstrNm, tbDT.ClntNm, tbDT.ClntTel, "
                   "tbDT.Txt ");

// The phone keys of the clients matching the typed part, most recent first.
QStringList matchingPhones(TConnection& c, const QString& typed, TClientField field, int limit)
{
    TParams p;
    QString where;
    if (field == TClientField::Phone) {
        const QStringList parts = PhoneKeyParts(typed);
        if (parts.isEmpty())
            return {};
        p.Set(QStringLiteral("pA"), containing(parts.first()));
        p.Set(QStringLiteral("pB"), containing(parts.last()));
        where = QStringLiteral("(PhD LIKE :pA OR PhD LIKE :pB)");
    } else {
        const QString key = NameKey(typed);
        if (key.isEmpty())
            return {};
        p.Set(QStringLiteral("pA"), containing(key));
        where = QStringLiteral("NmKey LIKE :pA");
    }
    // A plain scan of the small client table: walking an index on LastDt would stop early
    // for a common part ("900") but reads row by row for a rare one, which costs more.
    QSqlQuery q = c.Execute(QStringLiteral("SELECT PhD FROM tbClnt WHERE PhD <> '' AND %1 "
                                           "ORDER BY LastDt DESC LIMIT %2;")
                                .arg(where)
                                .arg(limit * 4),
                            p);
    QStringList phones;
    while (q.next() && phones.size() < limit) {
        const QString phone = q.value(0).toString();
        if (!phones.contains(phone))
            phones << phone;
    }
    return phones;
}

// SQLite: the works' names and texts in an FTS5 table of trigrams read from tbDT (external
// content, rowid = DTID), kept by triggers on tbDT so that every writer keeps it.
void createTextIndexSQLite(TConnection& c)
{
    c.Execute(QStringLiteral("CREATE VIRTUAL TABLE tbDTTx USING fts5(ClntNm, Txt, content='tbDT', "
                             "content_rowid='DTID', tokenize='trigram');"));
    const QString add = QStringLiteral("INSERT INTO tbDTTx (rowid, ClntNm, Txt) VALUES (new.DTID, "
                                       "new.ClntNm, new.Txt);");
    const QString drop = QStringLiteral("INSERT INTO tbDTTx (tbDTTx, rowid, ClntNm, Txt) VALUES "
                                        "('delete', old.DTID, old.ClntNm, old.Txt);");
    c.Execute(
        QStringLiteral("CREATE TRIGGER trDTTxIns AFTER INSERT ON tbDT BEGIN %1 END;").arg(add));
    c.Execute(
        QStringLiteral("CREATE TRIGGER trDTTxDel AFTER DELETE ON tbDT BEGIN %1 END;").arg(drop));
    c.Execute(QStringLiteral("CREATE TRIGGER trDTTxUpd AFTER UPDATE OF DTID, ClntNm, Txt ON tbDT "
                             "BEGIN %1 %2 END;")
                  .arg(drop, add));
}

// The server: trigram indexes of pg_trgm on the names and texts, which LIKE and ILIKE use.
// The extension is trusted (the database's owner may create it); where it cannot be created
// the search scans the works, as before.
void createTextIndexServer(TConnection& c)
{
    try {
        TTransaction savepoint(c);
        c.Execute(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm;"));
        savepoint.Commit();
    } catch (const EDatabaseError& e) {
        qCWarning(lcClients, "no text index, the search scans the works: %s", e.what());
        return;
    }
    c.Execute(QStringLiteral("CREATE INDEX ixDTNmTrgm ON tbDT USING gin (ClntNm gin_trgm_ops);"));
    c.Execute(QStringLiteral("CREATE INDEX ixDTTxTrgm ON tbDT USING gin (Txt gin_trgm_ops);"));
}

// The works whose name or text contains `what`, newest first, at most `limit`: a scan of
// tbDT newest first (the only way for fewer than three characters on SQLite, and the server's
// way with or without its trigram indexes: its planner chooses).
QList<TClientWork> scanTexts(TConnection& c, const QString& what, int limit)
{
    const QString like =
        c.Dialect() == TSqlDialect::SQLite ? QStringLiteral("LIKE") : QStringLiteral("ILIKE");
    TParams p;
    p.Set(QStringLiteral("pT"), containing(what));
    QSqlQuery q = c.Execute(
        kWorkColumns + QStringLiteral("FROM tbDT LEFT JOIN tbMstr ON tbMstr.MstrID = tbDT.Mstr "
                                      "WHERE tbDT.Txt %1 :pT OR tbDT.ClntNm %1 :pT ORDER BY "
                                      "tbDT.BeginDT DESC LIMIT %2;")
                           .arg(like)
                           .arg(limit),
        p);
    return readWorks(q);
}

// SQLite, three characters or more: through tbDTTx. The matches of a common text are many,
// and sorting them all by begin costs; so the `window` works with the latest begins are
// asked first: the text index limited to the keys from the least of theirs on, kept when
// begun after the window's earliest begin. When that gives `limit` works, they are the
// newest of all; otherwise every match is read and sorted.
QList<TClientWork> indexedTexts(TConnection& c, const QString& what, int limit, int window)
{
    QString phrase = what;
    phrase.replace(QLatin1Char('"'), QLatin1String("\"\""));
    TParams p;
    p.Set(QStringLiteral("pQ"), QLatin1Char('"') + phrase + QLatin1Char('"'));
    const QString select =
        kWorkColumns + QStringLiteral("FROM tbDT LEFT JOIN tbMstr ON tbMstr.MstrID = tbDT.Mstr "
                                      "WHERE tbDT.DTID IN (SELECT rowid FROM tbDTTx WHERE tbDTTx "
                                      "MATCH :pQ%1)%2 ORDER BY tbDT.BeginDT DESC LIMIT %3;");
    QSqlQuery w = c.Execute(QStringLiteral("SELECT Min(DTID), Min(BeginDT), Count(*) FROM (SELECT "
                                           "DTID, BeginDT FROM tbDT WHERE BeginDT IS NOT NULL "
                                           "ORDER BY BeginDT DESC LIMIT %1);")
                                .arg(window));
    if (w.next() && w.value(2).toInt() == window) {
        p.Set(QStringLiteral("pMin"), w.value(0));
        p.Set(QStringLiteral("pB"), w.value(1));
        w.finish();
        QSqlQuery q = c.Execute(select
                                    .arg(QStringLiteral(" AND rowid >= :pMin"),
                                         QStringLiteral(" AND tbDT.BeginDT > :pB"))
                                    .arg(limit),
                                p);
        QList<TClientWork> newest = readWorks(q);
        if (newest.size() >= limit)
            return newest;
        p = TParams();
        p.Set(QStringLiteral("pQ"), QLatin1Char('"') + phrase + QLatin1Char('"'));
    }
    w.finish();
    QSqlQuery q = c.Execute(select.arg(QString(), QString()).arg(limit), p);
    return readWorks(q);
}

// Rows written many to a statement (one statement a row costs its preparing, and a round
// trip to the server, each time). Flush() writes what is left.
class TRowInserter
{
public:
    TRowInserter(TConnection& c, QString into, int columns)
        : m_c(c)
        , m_into(std::move(into))
        , m_columns(columns)
    {}
    void Add(const QVariantList& row)
    {
        m_rows << row;
        if (m_rows.size() == kRows)
            Flush();
    }
    void Flush()
    {
        if (m_rows.isEmpty())
            return;
        TParams p;
        QStringList values;
        for (int r = 0; r < m_rows.size(); ++r) {
            QStringList names;
            for (int i = 0; i < m_columns; ++i) {
                const QString name = QStringLiteral("p%1_%2").arg(r).arg(i);
                names << QLatin1Char(':') + name;
                p.Set(name, m_rows.at(r).at(i));
            }
            values << QLatin1Char('(') + names.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        m_rows.clear();
        m_c.Execute(QStringLiteral("INSERT INTO %1 VALUES %2;")
                        .arg(m_into, values.join(QStringLiteral(", "))),
                    p);
    }

private:
    static constexpr int kRows = 20;
    TConnection& m_c;
    QString m_into;
    int m_columns;
    QList<QVariantList> m_rows;
};

} // namespace

void CreateTables(TConnection& c)
{
    const bool sqlite = c.Dialect() == TSqlDialect::SQLite;
    const QString date =
        sqlite ? QStringLiteral("DATETIME ") + Schema::DateTimeCheck(QStringLiteral("LastDt"))
               : QStringLiteral("TIMESTAMP(0)");
    c.Execute(QStringLiteral("CREATE TABLE tbDTPh (DT INTEGER NOT NULL PRIMARY KEY, "
                             "PhD VARCHAR(32) NOT NULL);"));
    c.Execute(QStringLiteral("CREATE INDEX ixDTPhD ON tbDTPh (PhD, DT);"));
    c.Execute(QStringLiteral("CREATE TABLE tbClnt (PhD VARCHAR(32) NOT NULL, "
                             "NmKey VARCHAR(255) NOT NULL, LastDt %1, PRIMARY KEY (PhD, NmKey));")
                  .arg(date));
    if (sqlite)
        createTextIndexSQLite(c);
    else
        createTextIndexServer(c);
    Rebuild(c);
}

void StoreWork(TConnection& c, const QVariant& workId, const QVariant& name, const QVariant& tel,
               const QVariant& begin)
{
    ForgetWork(c, workId);
    const QString phone = PhoneKey(text(tel));
    const QString nameKey = NameKey(text(name));
    if (!phone.isEmpty()) {
        TParams p;
        p.Set(QStringLiteral("pDT"), workId);
        p.Set(QStringLiteral("pPh"), phone);
        c.Execute(QStringLiteral("INSERT INTO tbDTPh (DT, PhD) VALUES (:pDT, :pPh);"), p);
    }
    if (!phone.isEmpty() || !nameKey.isEmpty())
        rememberClient(c, phone, nameKey, begin);
}

void ForgetWork(TConnection& c, const QVariant& workId)
{
    TParams p;
    p.Set(QStringLiteral("pDT"), workId);
    c.Execute(QStringLiteral("DELETE * FROM tbDTPh WHERE DT = :pDT;"), p);
}

void Rebuild(TConnection& c)
{
    TTransaction transaction(c);
    c.Execute(QStringLiteral("DELETE * FROM tbDTPh;"));
    c.Execute(QStringLiteral("DELETE * FROM tbClnt;"));
    if (c.Dialect() == TSqlDialect::SQLite)
        c.Execute(QStringLiteral("INSERT INTO tbDTTx (tbDTTx) VALUES ('rebuild');"));
    // The keys are made once per distinct name and phone as typed (a client's, not a work's):
    // the phones' keys go into a temporary table that the works are then joined with, the
    // clients are gathered here and written last. The temporary table is dropped before the
    // commit, and a rollback takes its creation back.
    c.Execute(QStringLiteral("CREATE TEMPORARY TABLE tmpTelKey (Tel VARCHAR(255) NOT NULL "
                             "PRIMARY KEY, PhD VARCHAR(32) NOT NULL);"));
    QHash<QPair<QString, QString>, QDateTime> clients;
    {
        TRowInserter phones(c, QStringLiteral("tmpTelKey (Tel, PhD)"), 2);
        QSet<QString> typedPhones;
        QSqlQuery q = c.Execute(QStringLiteral("SELECT ClntNm, ClntTel, Max(BeginDT) FROM tbDT "
                                               "GROUP BY ClntNm, ClntTel;"));
        QList<QVariantList> found;
        while (q.next()) {
            const QString tel = text(q.value(1));
            const QString phone = PhoneKey(tel);
            const QString name = NameKey(text(q.value(0)));
            if (!phone.isEmpty() && !typedPhones.contains(tel)) {
                typedPhones.insert(tel);
                found.append({tel, phone});
            }
            if (phone.isEmpty() && name.isEmpty())
                continue;
            QDateTime& last = clients[{phone, name}];
            const QDateTime begin = q.isNull(2) ? QDateTime() : q.value(2).toDateTime();
            if (begin.isValid() && (!last.isValid() || last < begin))
                last = begin;
        }
        q.finish();
        for (const QVariantList& row : std::as_const(found))
            phones.Add(row);
        phones.Flush();
    }
    // The index is made after the rows (sorting once is much quicker than inserting a
    // million keys in random order).
    c.Execute(QStringLiteral("DROP INDEX ixDTPhD;"));
    c.Execute(QStringLiteral("INSERT INTO tbDTPh (DT, PhD) SELECT tbDT.DTID, tmpTelKey.PhD FROM "
                             "tbDT INNER JOIN tmpTelKey ON tmpTelKey.Tel = tbDT.ClntTel ORDER BY "
                             "tbDT.DTID;"));
    c.Execute(QStringLiteral("CREATE INDEX ixDTPhD ON tbDTPh (PhD, DT);"));
    c.Execute(QStringLiteral("DROP TABLE tmpTelKey;"));
    TRowInserter rows(c, QStringLiteral("tbClnt (PhD, NmKey, LastDt)"), 3);
    for (auto it = clients.cbegin(); it != clients.cend(); ++it)
        rows.Add({it.key().first, it.key().second,
                  it.value().isValid() ? QVariant(it.value()) : QVariant()});
    rows.Flush();
    transaction.Commit();
}

bool EnoughToSuggest(const QString& typed, TClientField field)
{
    return field == TClientField::Phone ? !PhoneKeyParts(typed).isEmpty() : letters(typed) >= 3;
}

QList<TClientSuggestion> Suggest(TConnection& c, const QString& typed, TClientField field)
{
    if (!EnoughToSuggest(typed, field))
        return {};
    QList<TClientSuggestion> found;
    for (const QString& phone : matchingPhones(c, typed, field, MaxSuggestions)) {
        TParams p;
        p.Set(QStringLiteral("pPh"), phone);
        QSqlQuery n = c.Execute(QStringLiteral("SELECT Count(*) FROM tbDTPh WHERE PhD = :pPh;"), p);
        const int visits = n.next() ? n.value(0).toInt() : 0;
        if (visits == 0)
            continue; // every work of the client was deleted
        QSqlQuery q = c.Execute(
            QStringLiteral("SELECT tbDT.ClntNm, tbDT.ClntTel, tbDT.BeginDT FROM tbDTPh INNER "
                           "JOIN tbDT ON tbDT.DTID = tbDTPh.DT WHERE tbDTPh.PhD = :pPh ORDER "
                           "BY tbDT.BeginDT DESC LIMIT 1;"),
            p);
        if (!q.next())
            continue;
        TClientSuggestion s;
        s.Nm = text(q.value(0));
        s.Tel = text(q.value(1));
        s.Last = q.isNull(2) ? QDateTime() : q.value(2).toDateTime();
        s.Visits = visits;
        found << s;
    }
    // Most recent first by the works themselves (tbClnt's LastDt may be later than the
    // latest stored work when one was deleted or moved).
    std::stable_sort(
        found.begin(), found.end(),
        [](const TClientSuggestion& a, const TClientSuggestion& b) { return a.Last > b.Last; });
    return found;
}

TClientHistory History(TConnection& c, const QString& tel, const QVariant& exceptWork)
{
    TClientHistory history;
    const QString phone = PhoneKey(tel);
    if (phone.isEmpty())
        return history;
    TParams p;
    p.Set(QStringLiteral("pPh"), phone);
    p.Set(QStringLiteral("pDT"), IsNull(exceptWork) ? QVariant(0) : exceptWork);
    QSqlQuery n = c.Execute(QStringLiteral("SELECT Count(*) FROM tbDTPh WHERE PhD = :pPh;"), p);
    history.Visits = n.next() ? n.value(0).toInt() : 0;
    QSqlQuery q =
        c.Execute(kWorkColumns + QStringLiteral("FROM (tbDTPh INNER JOIN tbDT ON tbDT.DTID = "
                                                "tbDTPh.DT) LEFT JOIN tbMstr ON tbMstr.MstrID = "
                                                "tbDT.Mstr WHERE tbDTPh.PhD = :pPh AND tbDT.DTID "
                                                "<> :pDT ORDER BY tbDT.BeginDT DESC LIMIT %1;")
                                     .arg(MaxWorks),
                  p);
    history.Works = readWorks(q);
    return history;
}

QList<TClientWork> Search(TConnection& c, const QString& typed)
{
    return Search(c, typed, MaxWorks, SearchWindow);
}

QList<TClientWork> Search(TConnection& c, const QString& typed, int limit, int window)
{
    const QString what = typed.trimmed();
    if (what.isEmpty())
        return {};
    QList<TClientWork> works;
    // The clients found by phone or name, and their works through the phone index.
    const TClientField field = EnoughToSuggest(what, TClientField::Phone) && letters(what) == 0
                                   ? TClientField::Phone
                                   : TClientField::Name;
    const QStringList phones = matchingPhones(c, what, field, 50);
    if (!phones.isEmpty()) {
        TParams p;
        QStringList names;
        for (int i = 0; i < phones.size(); ++i) {
            names << QStringLiteral(":pPh%1").arg(i);
            p.Set(QStringLiteral("pPh%1").arg(i), phones.at(i));
        }
        QSqlQuery q = c.Execute(
            kWorkColumns + QStringLiteral("FROM (tbDTPh INNER JOIN tbDT ON tbDT.DTID = tbDTPh.DT) "
                                          "LEFT JOIN tbMstr ON tbMstr.MstrID = tbDT.Mstr WHERE "
                                          "tbDTPh.PhD IN (%1) ORDER BY tbDT.BeginDT DESC LIMIT %2;")
                               .arg(names.join(QStringLiteral(", ")))
                               .arg(limit),
            p);
        works = readWorks(q);
    }
    // Digits alone ask for a phone: the works found by their keys. Anything else is also
    // looked for in the works' names and texts (a name without a phone is found there too).
    if (field == TClientField::Phone)
        return works;
    const QList<TClientWork> texts = c.Dialect() == TSqlDialect::SQLite && what.size() >= 3
                                         ? indexedTexts(c, what, limit, window)
                                         : scanTexts(c, what, limit);
    QSet<int> seen;
    for (const TClientWork& w : std::as_const(works))
        seen.insert(w.DTID);
    for (const TClientWork& w : texts) {
        if (!seen.contains(w.DTID))
            works << w;
    }
    std::stable_sort(works.begin(), works.end(), [](const TClientWork& a, const TClientWork& b) {
        return a.BeginDT > b.BeginDT;
    });
    if (works.size() > limit)
        works.resize(limit);
    return works;
}

} // namespace Clients
} // namespace vistemar
