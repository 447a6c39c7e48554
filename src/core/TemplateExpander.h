#pragma once

#include "ExprPars.h"

#include <QHash>
#include <QString>
#include <QVariant>

// Expansion of notification templates: free text in which every bracketed part is an
// expression (see ExprPars.h) evaluated against one work and replaced by the text of its
// value. A part that cannot be evaluated, or whose value is Null, stays as typed.
namespace vistemar {

// The row the templates are expanded against: the current row of the works dataset.
// Implement it over the dataset (IsActive = the dataset is open; FieldValue returns the
// current row's column by name). Only the columns "ClntNm", "ClntTel", "BeginDT", "EndDT"
// and "MstrNm" (the master's name, which the works table does not hold) are asked for.
// BeginDT and EndDT should be QDateTimes; a text in the storage form "yyyy-MM-dd HH:mm:ss"
// is accepted as well. Null is an invalid QVariant.
class ITemplateRow
{
public:
    virtual ~ITemplateRow() = default;
    virtual bool IsActive() const = 0;
    virtual QVariant FieldValue(const QString& fieldName) const = 0;
};

// A row held in memory: for the admin tool, the benchmark and tests.
class TTemplateRecord : public ITemplateRow
{
public:
    bool Active = true;
    QHash<QString, QVariant> Fields; // column name -> value; an absent column is Null

    bool IsActive() const override { return Active; }
    QVariant FieldValue(const QString& fieldName) const override { return Fields.value(fieldName); }
};

// Owns the one parser of all expansions (TemplateParser) with TemplateValue and
// TemplateFunction installed as its callbacks. The row must outlive the expander; the
// expander reads it at every expansion, so the caller positions the row first.
// Main thread only (not reentrant across threads).
class TTemplateExpander
{
public:
    explicit TTemplateExpander(const ITemplateRow& row);
    TTemplateExpander(const TTemplateExpander&) = delete;
    TTemplateExpander& operator=(const TTemplateExpander&) = delete;

    // The template with every bracketed part replaced; the error text below when the row
    // is not active. An unclosed '[' ends the expansion: it and the rest stay unchanged.
    QString ExpandTemplate(const QString& templateText);

    // Variables clntnm, clnttel, mstrnm (the master's name), wrkbgndate ("dd.mm.yyyy"),
    // wrkbgntime and wrkendtime ("hh:nn" with the locale's time separator), any letter case;
    // any other name leaves value Null.
    void TemplateValue(const QString& name, QVariant& value) const;
    // No functions beyond the built-in ones: result becomes Null.
    void TemplateFunction(const QString& name, const QVariant& arg1, const QVariant& arg2,
                          const QVariant& arg3, QVariant& result) const;

    TExprParser& TemplateParser() { return m_parser; }

    static QString NotActiveText() { return QStringLiteral("ERROR: DataSet not active!"); }

private:
    const ITemplateRow& m_row;
    TExprParser m_parser;
};

} // namespace vistemar
