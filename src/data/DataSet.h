#pragma once

#include "Connection.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

namespace vistemar {

enum class TFieldType {
    Integer,  // 32-bit signed
    Text,     // up to Size characters
    Memo,     // long text
    DateTime, // wall-clock date-time (core/DateTime.h)
    Float,
    Boolean,
    Blob, // bytes (a picture, say); never shown as text
};

struct TFieldDef
{
    QString name;
    TFieldType type = TFieldType::Text;
    bool readOnly = false;   // never written back (the auto-increment key)
    bool calculated = false; // filled by OnCalcFields, not read from the database
    int size = 0;            // characters for Text; bytes for a calculated text (0: unlimited)
    int displayWidth = 0;    // characters, a hint for views
};

enum class TDataSetState {
    Inactive,
    Browse,
    Edit,
    Insert,
    CalcFields, // while OnCalcFields runs for a row
};

// Explicit statements that write a dataset's rows back (instead of generated ones).
// Parameters are named after the columns; OLD_<key> is the key as read, NEW_<key> the key
// after the change.
struct TUpdateSQL
{
    QString insertSQL;
    QString modifySQL;
    QString deleteSQL;
    QString refreshSQL;
};

// A dataset: the rows of one query held in memory, with a current row, an edit buffer and
// the usual states. Rows of a table are written back either by statements generated from the
// changed columns (SetUpdateTable) or by explicit ones (SetUpdateSQL).
//
// Events are plain function members so that a caller can detach one for a moment and put
// it back (copy it, clear it, restore it). An exception thrown by a handler propagates to
// the caller of the operation that raised the event.
//
// Main thread only (it runs statements on the connection of the main thread).
class TDataSet : public QObject
{
    Q_OBJECT

public:
    TDataSet(TConnection* connection, const QString& name, QObject* parent = nullptr);

    using Event = std::function<void(TDataSet&)>;
    // Runs before the row in Edit or Insert state is written; throwing refuses the post and
    // keeps the edit.
    Event BeforePost;
    Event AfterPost;
    // Runs before the row is deleted, inside the delete's transaction, so that what it checks
    // still holds and what it writes goes with the row; throwing refuses the delete.
    Event BeforeDelete;
    Event OnCalcFields;

    // --- set-up (while closed) ---
    void SetSQL(const QStringList& lines);
    QString SQL() const { return m_sql; }
    void SetFields(const QList<TFieldDef>& fields);
    const QList<TFieldDef>& Fields() const { return m_fields; }
    void SetUpdateTable(const QString& table, const QString& keyField);
    void SetUpdateSQL(const TUpdateSQL& statements, const QString& keyField);
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Keeps the statements that read rows prepared on the connection (ExecuteKept): a
    // dataset read again and again in one session (a work by key, a page of the queue, a
    // day) costs the server one round trip a read instead of three. Its statements must name
    // their columns.
    void SetKept(bool kept) { m_kept = kept; }
    // Keeps the rows sorted on one field (client side), also after posting.
    void SetSort(const QString& field, bool descending);
    // Reads the rows a page of `pageSize` rows at a time instead of all at once (0, the
    // default, reads all). The query reads the first rows and binds :pRows, how many;
    // `nextPageLines` reads the rows that follow the last row read, binding :pRows and
    // LAST_<field>, that row's values. Both must order the rows alike, on the sort field
    // and then the key. Open reads the first page, FetchMore the next; Refresh reads down to
    // the current row and a page more, and on until it finds the current row again.
    void SetPages(int pageSize, const QStringList& nextPageLines);

    // --- parameters ---
    void SetParam(const QString& name, const QVariant& value) { m_params.Set(name, value); }
    QVariant Param(const QString& name) const { return m_params.Value(name); }

    // --- open / close ---
    void Open();
    // Opens with no rows and without running the statement, for a caller that knows it
    // would return none (its key not given yet); the columns are checked at the first read.
    void OpenEmpty();
    void Close();
    bool Active() const { return m_state != TDataSetState::Inactive; }
    TDataSetState State() const { return m_state; }
    // Runs the statement without reading rows (DELETE, UPDATE); returns the rows affected.
    int ExecSQL();
    // Runs the query again; the current row stays on the same key when it still exists.
    void Refresh();
    // Reads the current row again from the database. Returns false (and keeps the row) when
    // the row no longer exists.
    bool RefreshRow();
    // Takes the current row's values from a row the caller read with them (a statement that
    // changed the row and returned it), as RefreshRow would read them: every field of the
    // query by name, calculated fields calculated, rowChanged told. False (row kept) when
    // `values` is not the current row (another key, or no key at all).
    bool SetRowFrom(const class QSqlRecord& values);
    // Whether a dataset read by pages has rows not read yet (always false while editing).
    bool CanFetchMore() const;
    // Reads the next page after the rows read so far; returns how many rows were added (at
    // the end, told by rowsAppended). Nothing happens while editing.
    int FetchMore();

    // --- navigation (record numbers count from 1; 0 when there is no row) ---
    int RecordCount() const { return int(m_rows.size()); }
    bool IsEmpty() const { return m_rows.isEmpty(); }
    int RecNo() const { return m_rows.isEmpty() ? 0 : m_current + 1; }
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    void First();
    void Last(); // the last row read (by pages: of the pages read so far)
    void Next(); // by pages: reads the next page at the last row read
    void Prior();
    void SetRecNo(int recNo);
    // Moves to the first row whose field equals the value; false (position kept) when none.
    // On an integer key field this is a hash look-up, not a walk over the rows.
    bool Locate(const QString& field, const QVariant& value);

    // --- fields of the current row ---
    int FieldIndex(const QString& name) const; // -1 when unknown
    bool HasField(const QString& name) const { return FieldIndex(name) >= 0; }
    QVariant Value(const QString& field) const;
    // In Edit or Insert state (or for a calculated field while OnCalcFields runs).
    void SetValue(const QString& field, const QVariant& value);
    bool IsNull(const QString& field) const;
    // The value of any row, for views; `row` counts from 0.
    QVariant RowValue(int row, int fieldIndex) const;
    int CurrentRow() const { return m_rows.isEmpty() ? -1 : m_current; }

    // --- editing ---
    void Edit();
    void Insert(); // a new row at the current position
    void Append(); // a new row at the end
    void Post();
    void Cancel();
    // Deletes the current row; the before-delete handler and the deletion run in one
    // transaction (a savepoint inside the caller's).
    void Delete();
    bool Modified() const { return m_modified; }

    const QString& Name() const { return m_name; }
    TConnection* Connection() const { return m_connection; }

Q_SIGNALS:
    void opened();
    void closed();
    void reset();                           // the whole set of rows changed
    void rowChanged(int row);               // values of one row changed
    void rowInserted(int row);              // a row appeared at this index
    void rowRemoved(int row);               // the row at this index went away
    void rowMoved(int from, int to);        // sorting moved a row
    void rowsAppended(int first, int last); // FetchMore added these rows at the end
    void currentChanged(int row);
    void stateChanged();

private:
    using Row = QVector<QVariant>;

    [[noreturn]] void fail(const QString& message) const;
    int requireField(const QString& name) const;
    void requireActive() const;
    void requireBrowse(const char* operation) const;
    Row readRow(const class QSqlQuery& query, const QVector<int>& columnMap) const;
    QVector<int> mapColumns(const class QSqlQuery& query) const;
    QVector<int> mapColumns(const class QSqlRecord& record) const;
    void calculate(Row& row);
    QVariant convert(const QVariant& value, const TFieldDef& field) const;
    void fetch(int wanted = 0);
    // Reads the rows of one statement; with pages, no more than `wanted` of them and notes
    // whether more follow.
    QList<Row> readRows(const QString& statement, const TParams& params, int wanted);
    // Open and OpenEmpty: with the statement's rows, or with none and no statement.
    void open(bool read);
    // Runs a reading statement and hands its result to `read`: kept prepared on the
    // connection (ExecuteKept) when `kept`, else prepared for this run alone.
    void runRead(const QString& statement, const TParams& params, bool kept,
                 const std::function<void(QSqlQuery&)>& read) const;
    // After a Refresh by pages: reads further pages until the row with this key is read or
    // the rows read have passed its sort value.
    void fetchUntilKey(const QVariant& key, const QVariant& sortValue);
    // Reads the next page and adds its rows at the end without telling; returns how many.
    int appendPage();
    void sortRows();
    void movePostedRow(bool inserting); // after Post, while sorted
    void setCurrent(int row, bool notify = true);
    void startInsert(int position);
    TParams rowParams(const Row& row, const Row& original) const;
    void postInsert();
    void postEdit();
    QString changedTable() const; // the table named in change notices
    // The index of the integer key field, or -1 when the rows have no such key.
    int intKeyField() const;
    // The row holding the key (first such row), or -1; builds the key index when needed.
    int rowOfKey(int key) const;
    void invalidateKeyIndex() { m_keyIndexValid = false; }

    TConnection* m_connection;
    QString m_name;
    QString m_sql;
    QList<TFieldDef> m_fields;
    QHash<QString, int> m_fieldIndex; // field name as declared -> index
    TParams m_params;
    bool m_readOnly = false;

    QString m_updateTable;
    QString m_keyField;
    bool m_explicitUpdates = false;
    TUpdateSQL m_updateSQL;

    QString m_sortField;
    bool m_sortDescending = false;

    int m_pageSize = 0;       // rows of a page; 0: all rows at once
    bool m_kept = false;      // reading statements kept prepared (SetKept)
    QString m_nextPageSql;    // the rows after LAST_<field>
    bool m_morePages = false; // the last read filled its page: more rows may follow
    Row m_lastRead;           // the last row read from the database, for the next page

    TDataSetState m_state = TDataSetState::Inactive;
    QList<Row> m_rows;
    int m_current = 0;
    bool m_eof = true;
    bool m_bof = true;

    Row m_original; // the row as it was before Edit
    QVector<bool> m_changed;
    bool m_modified = false;
    Row* m_calcTarget = nullptr;

    // Key -> row, rebuilt on the first look-up after the rows were added, removed, moved or
    // read again; a re-read of one row in place keeps it.
    mutable QHash<int, int> m_keyIndex;
    mutable bool m_keyIndexValid = false;
};

} // namespace vistemar
