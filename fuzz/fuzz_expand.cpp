// libFuzzer target: expansion of arbitrary templates against one work. Expansion must never
// raise, must keep a template without '[' unchanged and must keep the text before the first
// '[' unchanged.

#include "core/DateTime.h"
#include "core/TemplateExpander.h"

#include <QLocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vistemar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault((data[0] & 1) != 0 ? russian : QLocale::c());
    const QString tmpl =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    TTemplateRecord row;
    row.Active = (data[0] & 2) == 0;
    row.Fields.insert(QStringLiteral("ClntNm"), QStringLiteral("Анна [clntnm] 'x\""));
    row.Fields.insert(QStringLiteral("ClntTel"), QStringLiteral("555-01-02"));
    if ((data[0] & 4) == 0)
        row.Fields.insert(QStringLiteral("BeginDT"), MakeDateTime(QDate(2021, 7, 5), QTime(9, 30)));
    TTemplateExpander expander(row);

    const QString result = expander.ExpandTemplate(tmpl);
    if (!row.Active) {
        if (result != TTemplateExpander::NotActiveText())
            std::abort();
        return 0;
    }
    const qsizetype bracket = tmpl.indexOf(QLatin1Char('['));
    if (bracket < 0 ? result != tmpl : !result.startsWith(QStringView(tmpl).left(bracket)))
        std::abort();
    return 0;
}
