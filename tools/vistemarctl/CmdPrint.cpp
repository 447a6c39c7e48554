// vistemarctl print: the day's printouts as a PDF file, without a display (Qt's offscreen
// platform), e.g. for a machine that mails them.
//
//   print --date YYYY-MM-DD [--master NAME] [--sheets] --pdf FILE
//
// The day is read as the program prints it (the salon's working day, the masters' time off,
// the schedule's day read, the same pages); the database is the workstation's (VISTEMAR_DB, or the
// server of the workstation file).

#include "Commands.h"
#include "core/AppFiles.h"
#include "core/Exceptions.h"
#include "data/frm_DM.h"
#include "print/DayPrint.h"
#include "print/PrintDay.h"

#include <QFileInfo>

namespace vistemar::ctl {

namespace {

const char* const kUsage =
    "usage: vistemarctl print --date YYYY-MM-DD [--master NAME] [--sheets] --pdf FILE\n"
    "Writes the day's schedule (landscape, the masters split over pages) or, with --sheets,\n"
    "a page for each master with works that day (portrait) to FILE as PDF. --master prints\n"
    "only the master of that name. Exits 0 when the file is written, 1 when the database or\n"
    "the file fails or there is no such master, 3 when --sheets finds no works to print (no\n"
    "file is written then).\n";

int UsageError(TCommandIo io, const QString& what)
{
    return CommandUsageError(io, "print", what, kUsage);
}

} // namespace

const char* PrintHelp()
{
    return kUsage;
}

int CmdPrint(const QStringList& args, TCommandIo io)
{
    QString dateText;
    QString master;
    QString pdf;
    bool sheets = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const auto value = [&](QString& target) {
            if (i + 1 >= args.size())
                return false;
            target = args.at(++i);
            return true;
        };
        if (a == QLatin1String("--sheets")) {
            sheets = true;
        } else if (a == QLatin1String("--date")) {
            if (!value(dateText))
                return UsageError(io, QStringLiteral("--date needs a date"));
        } else if (a == QLatin1String("--master")) {
            if (!value(master) || master.isEmpty())
                return UsageError(io, QStringLiteral("--master needs a name"));
        } else if (a == QLatin1String("--pdf")) {
            if (!value(pdf) || pdf.isEmpty())
                return UsageError(io, QStringLiteral("--pdf needs a file name"));
        } else {
            return UsageError(io, QStringLiteral("unexpected argument \"%1\"").arg(a));
        }
    }
    const QDate date = QDate::fromString(dateText, QStringLiteral("yyyy-MM-dd"));
    if (dateText.isEmpty())
        return UsageError(io, QStringLiteral("--date is missing"));
    if (!date.isValid())
        return UsageError(
            io, QStringLiteral("\"%1\" is not a date of the form YYYY-MM-DD").arg(dateText));
    if (pdf.isEmpty())
        return UsageError(io, QStringLiteral("--pdf is missing"));
    pdf = QFileInfo(pdf).absoluteFilePath();

    try {
        TAppFiles files = LoadTimeSetup();
        TDM dm(files);
        dm.ConnectDB();
        dm.LoadCfg(true);
        // The salon's day of the shared settings, as the main window lays it out.
        const TPrintDay day = ReadPrintDay(dm, TDayLayout(dm.WorkDay()), date, master);
        if (!master.isEmpty() && day.Layout.RowCount() <= day.Layout.FixedRows) {
            io.err << "vistemarctl print: there is no master named \"" << master << "\"\n";
            return 1;
        }
        const TPrintKind kind = sheets ? TPrintKind::Sheets : TPrintKind::Schedule;
        if (sheets && day.SheetRows().isEmpty()) {
            io.err << "vistemarctl print: no works on " << dateText
                   << (master.isEmpty() ? QString() : QStringLiteral(" for \"%1\"").arg(master))
                   << ", so no sheets; nothing written\n";
            return 3;
        }
        const int pages = WriteDayPdf(pdf, day, kind);
        io.out << "wrote " << pdf << ": " << pages << (pages == 1 ? " page" : " pages") << '\n';
        return 0;
    } catch (const Exception& e) {
        io.err << "vistemarctl print: " << e.message() << '\n';
        return 1;
    }
}

} // namespace vistemar::ctl
