/*
 * Turns the expand options into the fields of one work record (client name and telephone, master,
 * begin and end moments), reads a template from a file or standard input, and writes its expansion
 * to standard output. Each option takes its value either after "=" or as the next argument, and
 * the one bare argument names the file. Usage errors exit 2, and unreadable input exits 1.
 */
#include "Commands.h"
#include "core/DateTime.h"
#include "core/TemplateExpander.h"

#include <QFile>
#include <cstdio>

namespace vistemar::ctl {

namespace {

// The formats are tried in order and the first that parses wins, so a date alone is read as
// midnight. Text that fits none gives an invalid QDateTime, which the caller reports.
QDateTime parseDateTime(const QString& text)
{
    for (const char* format : {"yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(text.trimmed(), QLatin1String(format));
        if (dt.isValid())
            return MakeDateTime(dt.date(), dt.time());
    }
    return {};
}

} // namespace

// expand [--name N] [--tel T] [--master M] [--begin "YYYY-MM-DD HH:MM"]
// [--end "YYYY-MM-DD HH:MM"] [FILE]: expands the template (FILE, or standard input when absent
// or "-") against one work; an absent value is Null. The expansion is written as it is,
// without an added line break.
int CmdExpand(const QStringList& args, TCommandIo io)
{
    const auto usage = [&io] {
        io.err << "usage: vistemarctl expand [--name N] [--tel T] [--master M]\n"
                  "         [--begin \"YYYY-MM-DD HH:MM\"] [--end \"YYYY-MM-DD HH:MM\"] [FILE]\n";
        return 2;
    };

    TTemplateRecord work;
    QString file;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString arg = args.at(i);
        QString value;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        // "--tel=5551" splits into "--tel" and "5551". "--tel=" gives an empty string, not an
        // absent value. An unknown "--x=y" reaches the usage error below.
        if (arg.startsWith(QLatin1String("--")) && eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
        } else if (arg == QLatin1String("--name") || arg == QLatin1String("--tel") ||
                   arg == QLatin1String("--master") || arg == QLatin1String("--begin") ||
                   arg == QLatin1String("--end")) {
            // This steps past the value, so an option given last without a value is a usage error.
            if (++i >= args.size())
                return usage();
            value = args.at(i);
        }
        if (arg == QLatin1String("--name")) {
            work.Fields.insert(QStringLiteral("ClntNm"), value);
        } else if (arg == QLatin1String("--tel")) {
            work.Fields.insert(QStringLiteral("ClntTel"), value);
        } else if (arg == QLatin1String("--master")) {
            work.Fields.insert(QStringLiteral("MstrNm"), value);
        } else if (arg == QLatin1String("--begin") || arg == QLatin1String("--end")) {
            const QDateTime moment = parseDateTime(value);
            if (!moment.isValid()) {
                io.err << "vistemarctl: " << arg << " wants \"YYYY-MM-DD HH:MM\", not \"" << value
                       << "\"\n";
                return 2;
            }
            work.Fields.insert(arg == QLatin1String("--end") ? QStringLiteral("EndDT")
                                                             : QStringLiteral("BeginDT"),
                               moment);
        } else if (arg.startsWith(QLatin1String("--")) || !file.isEmpty()) {
            return usage();
        } else {
            file = arg;
        }
    }

    QFile in;
    const bool fromStdin = file.isEmpty() || file == QLatin1String("-");
    // The comma expression sets the file name before opening, inside the same conditional.
    const bool opened = fromStdin ? in.open(stdin, QIODevice::ReadOnly)
                                  : (in.setFileName(file), in.open(QIODevice::ReadOnly));
    if (!opened) {
        io.err << "vistemarctl: cannot read "
               << (fromStdin ? QStringLiteral("standard input") : file) << ": " << in.errorString()
               << '\n';
        return 1;
    }
    // The whole input is decoded as UTF-8 before expansion.
    const QString templateText = QString::fromUtf8(in.readAll());

    TTemplateExpander expander(work);
    io.out << expander.ExpandTemplate(templateText);
    return 0;
}

} // namespace vistemar::ctl
