// The main window's schedule: the day grid on the page "График", its building from the
// database, the double click that opens or creates a work, the date change, and the
// window's show, activation and placement.

#include "CalendarDialog.h"
#include "MessageDlg.h"
#include "Placement.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/FontSizes.h"
#include "core/IniStore.h"
#include "core/Value.h"
#include "data/ScheduleDay.h"
#include "data/frm_DM.h"
#include "frm_DMUi.h"
#include "frm_Main.h"
#include "frm_WrkEdit.h"
#include "mcgrid.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace vistemar {

namespace {

const QString kPlacementSection = QStringLiteral("MainWindow");

} // namespace

void TfrmMain::CreateSchedule()
{
    // The per-user placement file, open for the whole run; none when the program has no
    // per-user folder.
    if (!m_dm.Files().UserCfgDir.isEmpty())
        m_placementIni =
            std::make_unique<TIniFile>(m_dm.Files().PlacementFileName(), /*cacheUpdates=*/true);

    Grid = new TMCStringGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setAccessibleName(QStringLiteral("График"));
    Grid->setParent(pnlGrid);
    auto* gridLayout = new QVBoxLayout(pnlGrid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(Grid);
    Grid->SetFlat(true);
    Grid->SetOptions((DefaultGridOptions & ~TGridOptions(goRangeSelect)) | goRowSizing |
                     goColSizing | goColSpanning | goFixedColSizing);
    Day.SetWorkDay(m_dm.WorkDay());
    Grid->SetColCount(Day.ColCount());
    Grid->SetRowCount(TDayLayout::FixedRows);
    Grid->SetFixedCols(1);
    Grid->SetFixedRows(TDayLayout::FixedRows);

    Grid->OnDblClick = [this](TStringGrid*) { GridDblClick(); };
    Grid->OnMouseMove = [this](TStringGrid*, Qt::KeyboardModifiers, int, int) { GridMouseMove(); };
    Grid->OnHeaderClick = [this](TStringGrid*, bool, int) { GridHeaderClick(); };
    Grid->OnMergeCells = [this](TMCStringGrid*, int ACol, int ARow, int& ALeft, int& ATop,
                                int& ARight, int& ABottom) {
        GridMergeCells(ACol, ARow, ALeft, ATop, ARight, ABottom);
    };
    Grid->OnDrawCelLText = [this](TMCStringGrid* Sender, int ACol, int ARow, const QRect& ARect,
                                  TGridDrawState, QString AText, bool& Handled) {
        GridDrawCellText(Sender, ACol, ARow, ARect, std::move(AText), Handled);
    };
    Grid->OnAccessibleName = [this](TStringGrid*, int ACol, int ARow) {
        return GridAccessibleName(ACol, ARow);
    };
    // The pointer's place for the handlers that need the cell under it; the grid's keys.
    Grid->viewport()->installEventFilter(this);
    Grid->installEventFilter(this);
    Grid->setToolTip(GridKeysHint());
    Grid->viewport()->setMouseTracking(true);

    LoadMasters(false);
    LoadDay(false, Clock::Today());
    SetGridSizes({}, {});

    m_reloadRetry = new QTimer(this);
    m_reloadRetry->setSingleShot(true);
    m_reloadRetry->setInterval(300);
    connect(m_reloadRetry, &QTimer::timeout, this, &TfrmMain::reloadPending);
    connect(&m_dm, &TDM::DataChangedElsewhere, this, &TfrmMain::DataChangedElsewhere);

    // While the server cannot be reached the schedule keeps the day it last read and says
    // so above it; once the server is back the day is read again (DataChangedElsewhere).
    lbNoServer = new QLabel(QStringLiteral("Нет связи с сервером базы данных"), tsQue);
    lbNoServer->setObjectName(QStringLiteral("lbNoServer"));
    lbNoServer->setAlignment(Qt::AlignCenter);
    lbNoServer->setMargin(4);
    QFont bold = lbNoServer->font();
    bold.setBold(true);
    lbNoServer->setFont(bold);
    lbNoServer->setAutoFillBackground(true);
    QPalette warning = lbNoServer->palette();
    warning.setColor(QPalette::Window, QColor(255, 221, 221));
    warning.setColor(QPalette::WindowText, QColor(128, 0, 0));
    lbNoServer->setPalette(warning);
    lbNoServer->setVisible(m_dm.DB->ServerLost());
    static_cast<QVBoxLayout*>(tsQue->layout())->insertWidget(0, lbNoServer);
    connect(m_dm.DB, &TConnection::serverLostChanged, lbNoServer, &QLabel::setVisible);
}

void TfrmMain::DetachSchedule()
{
    Grid->removeEventFilter(this);
    Grid->viewport()->removeEventFilter(this);
    Grid->OnDblClick = nullptr;
    Grid->OnMouseMove = nullptr;
    Grid->OnHeaderClick = nullptr;
    Grid->OnMergeCells = nullptr;
    Grid->OnDrawCelLText = nullptr;
    Grid->OnAccessibleName = nullptr;
}

void TfrmMain::DataChangedElsewhere(const QString& table)
{
    // On SQLite the notice does not name the table: anything may have changed.
    const bool masters = table.isEmpty() || table == QLatin1String("tbMstr");
    const bool settings = table.isEmpty() || table == QLatin1String("tbCfg");
    const bool day = masters || settings || table == QLatin1String("tbDT") ||
                     table == QLatin1String("tbMstrHrs") || table == QLatin1String("tbMstrExc");
    if (!day)
        return;
    m_reloadMastersPending = m_reloadMastersPending || masters;
    m_reloadCfgPending = m_reloadCfgPending || settings;
    m_reloadDayPending = true;
    reloadPending();
}

bool TfrmMain::ApplyWorkDay()
{
    const TWorkDay day = m_dm.WorkDay();
    if (day == Day.WorkDay())
        return false;
    // Other columns: the user's widths belong to the old ones; the rows keep theirs.
    std::vector<int> widths;
    std::vector<int> heights;
    GetGridSizes(widths, heights);
    Grid->BeginUpdate();
    Day.SetWorkDay(day);
    LoadMasters(false);
    LoadDay(false, ScheduleDate());
    SetGridSizes({}, heights);
    Grid->EndUpdate();
    return true;
}

void TfrmMain::reloadPending()
{
    if (!m_reloadDayPending)
        return;
    // Not under the user's hands: the work editor and the handbook work on these datasets,
    // and a day rebuilt behind a modal window would move what the user is looking at.
    const auto editing = [](const TDataSet* ds) {
        return ds->State() == TDataSetState::Edit || ds->State() == TDataSetState::Insert;
    };
    if (QApplication::activeModalWidget() || editing(m_dm.tbDT) || editing(m_dm.tbMstr)) {
        m_reloadRetry->start();
        return;
    }
    const bool masters = m_reloadMastersPending;
    const bool settings = m_reloadCfgPending;
    m_reloadDayPending = false;
    m_reloadMastersPending = false;
    m_reloadCfgPending = false;
    Grid->BeginUpdate();
    try {
        if (masters && m_dm.tbMstr->Active()) {
            m_dm.tbMstr->Refresh();
            LoadMasters(true);
        }
        if (settings && m_dm.tbCfg->Active())
            m_dm.LoadCfg(true); // the working day may have changed
        if (!ApplyWorkDay())
            LoadDay(true, ScheduleDate());
    } catch (const std::exception& e) {
        // The next notice or the user's next action reads the day again.
        qWarning("%s", e.what());
    }
    Grid->EndUpdate();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (m_dragging && key->key() == Qt::Key_Escape) {
            endDrag();
            return true;
        }
        if (GridKey(key->key(), key->modifiers()))
            return true;
    }
    if (watched == Grid->viewport() && dragEvent(event))
        return true;
    if (watched == Grid->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            m_pointer = static_cast<QMouseEvent*>(event)->position().toPoint();
            break;
        case QEvent::Leave:
            m_pointer = QPoint(-1, -1);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    FormShow();
    // A window that is shown is not activated everywhere (there may be no window manager);
    // the first show counts as the first activation.
    FormActivate();
}

bool TfrmMain::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    const bool result = QWidget::event(event);
    // The layout has given the grid its size in the maximised window by now.
    if (event->type() == QEvent::Resize && m_gridPlacementPending && isMaximized())
        restoreGridPlacement();
    return result;
}

void TfrmMain::FormShow()
{
    m_dm.RestartNtfTimer(true);
}

void TfrmMain::FormActivate()
{
    if (!FirstActivate)
        return;
    FirstActivate = false;
    // The clerk starts in the day's cells: the keys work at once.
    Grid->setFocus(Qt::ActiveWindowFocusReason);
    RestorePlacement(this, m_placementIni.get(), kPlacementSection, QStringLiteral("MainForm"));
    if (!isMaximized()) {
        restoreGridPlacement();
        return;
    }
    // The grid's saved sizes are scaled by its size now over its saved size, so they must
    // meet the grid of the maximised window, which the platform sizes later; scaled against
    // the normal window's grid they would shrink at every start. Without a window manager
    // that maximises, the window keeps its size and the grid is restored shortly.
    m_gridPlacementPending = true;
    QTimer::singleShot(1000, this, [this] {
        if (m_gridPlacementPending)
            restoreGridPlacement();
    });
}

void TfrmMain::restoreGridPlacement()
{
    m_gridPlacementPending = false;
    RestorePlacement(Grid, m_placementIni.get(), kPlacementSection, QStringLiteral("Grid"));
    // Widths saved for another number of columns belong to another working day: the
    // columns take the defaults, the rows keep what was restored.
    const auto saved = [this](int col) {
        return m_placementIni && m_placementIni->ValueExists(
                                     kPlacementSection, QStringLiteral("Grid-col-%1").arg(col));
    };
    if (saved(0) && (!saved(Grid->ColCount() - 1) || saved(Grid->ColCount()))) {
        std::vector<int> widths;
        std::vector<int> heights;
        GetGridSizes(widths, heights);
        SetGridSizes({}, heights);
    }
}

QDate TfrmMain::ScheduleDate() const
{
    return vistemar::ScheduleDate(*m_dm.qrMstrDay);
}

int TfrmMain::GridRow() const
{
    return Grid->Row();
}

void TfrmMain::LoadMasters(bool KeepSizes)
{
    std::vector<int> widths;
    std::vector<int> heights;
    if (KeepSizes)
        GetGridSizes(widths, heights);
    Grid->Clear();
    const TDataSet& masters = *m_dm.tbMstr;
    const int count = masters.Active() ? masters.RecordCount() : 0;
    Grid->SetColCount(Day.ColCount());
    Grid->SetRowCount(count + TDayLayout::FixedRows);
    QVector<int> ids(count);
    const int fId = masters.FieldIndex(QStringLiteral("MstrID"));
    const int fName = masters.FieldIndex(QStringLiteral("MstrNm"));
    for (int n = 0; n < count; ++n) {
        ids[n] = VarNvl(masters.RowValue(n, fId), 0).toInt();
        Grid->SetCells(0, n + TDayLayout::FixedRows, masters.RowValue(n, fName).toString());
    }
    Day.SetMasters(ids);
    if (KeepSizes)
        SetGridSizes(widths, heights);
    // The notice's rich text is laid out as a document: made when it is first needed.
    if (count == 0 && lbNoMstr->text().isEmpty())
        lbNoMstr->setText(QStringLiteral(
            "В графике пока нет мастеров. Добавьте их в справочнике: кнопка «Справочник "
            "мастеров...» на панели сверху (первая слева) или <a href=\"#tbHB\">открыть "
            "справочник</a>."));
    lbNoMstr->setVisible(count == 0);
}

void TfrmMain::LoadDay(bool KeepSizes, QDate ADate)
{
    // The day is read into a layout of its own first. When the database cannot be read,
    // the grid keeps the day it shows, whose works are still booked, rather than an empty
    // day that would look like free time; the error propagates.
    TDayLayout next = Day;
    next.SetDate(ADate);
    std::vector<std::pair<QPoint, QString>> texts; // cell (column, row) and its text
    TDayNames names;
    const QVariant shownDate = m_dm.qrMstrDay->Param(QStringLiteral("pDt"));
    try {
        ReadDayHours(*m_dm.DB, next);
        ReadDayWorks(
            *m_dm.qrMstrDay, next, ADate,
            [&texts](int col, int row, const QString& text) {
                texts.emplace_back(QPoint(col, row), text);
            },
            [&names](const TDayWorkRecord& record) {
                const TDayWork& work = record.Work;
                names.AddWork(work.DTID, {work.BeginDT, work.EndDT, record.ClntNm, work.Txt});
            });
    } catch (...) {
        m_dm.qrMstrDay->SetParam(QStringLiteral("pDt"), shownDate); // the date shown stays
        throw;
    }

    std::vector<int> widths;
    std::vector<int> heights;
    if (KeepSizes)
        GetGridSizes(widths, heights);
    Grid->BeginUpdate();
    Day = std::move(next);
    DayNames = std::move(names);
    // Said by a screen reader when the day changes; the names may change with the same texts
    // (another client, the same day read again).
    Grid->setAccessibleDescription(QLocale().toString(ADate, QLocale::LongFormat));
    Grid->AccessibleChanged();
    Grid->SetCells(0, 0, QLocale().toString(ADate, QLocale::ShortFormat));
    for (int c = 1; c < Grid->ColCount(); ++c)
        Grid->SetCells(c, 0, Day.TimeLabel(c));
    if (KeepSizes)
        SetGridSizes(widths, heights);
    for (int r = TDayLayout::FixedRows; r < Grid->RowCount(); ++r) {
        for (int c = 1; c < Grid->ColCount(); ++c)
            Grid->SetCells(c, r, QString());
    }
    for (const auto& [cell, text] : texts)
        Grid->SetCells(cell.x(), cell.y(), text);
    Grid->InvalidateGrid();
    Grid->EndUpdate();
    UpdateUndo();
}

void TfrmMain::GetGridSizes(std::vector<int>& ColWidths, std::vector<int>& RowHeights) const
{
    ColWidths.resize(Grid->ColCount());
    for (int c = 0; c < Grid->ColCount(); ++c)
        ColWidths[c] = Grid->ColWidths(c);
    RowHeights.resize(Grid->RowCount());
    for (int r = 0; r < Grid->RowCount(); ++r)
        RowHeights[r] = Grid->RowHeights(r);
}

void TfrmMain::SetGridSizes(const std::vector<int>& ColWidths, const std::vector<int>& RowHeights)
{
    const QFontMetrics fm(Grid->font());
    TDayGridMeasures m;
    m.LineHeight = fm.height();
    // The date is painted bold and underlined: measure it so.
    QFont bold = Grid->font();
    bold.setBold(true);
    bold.setUnderline(true);
    m.DateWidth = QFontMetrics(bold).horizontalAdvance(Grid->Cells(0, 0));
    for (int r = TDayLayout::FixedRows; r < Grid->RowCount(); ++r)
        m.NameWidth = std::max(m.NameWidth, fm.horizontalAdvance(Grid->Cells(0, r)));
    m.SlotMin = Day.WorkDay().SlotMin;
    m.TimeCols = Grid->ColCount() - 1;
    m.LabelCols = m.TimeCols;
    for (int c = 1; c < Grid->ColCount(); ++c) {
        const QString label = Grid->Cells(c, 0);
        if (label.isEmpty())
            continue;
        m.LabelWidth = std::max(m.LabelWidth, fm.horizontalAdvance(label));
        const auto [left, right] = Day.LabelBlock(c);
        m.LabelCols = std::min(m.LabelCols, right - left + 1);
    }
    // The whole day in the maximised window where the font allows; the window is never
    // narrower than its designed width (see DefaultSize).
    const QScreen* screen = QGuiApplication::primaryScreen();
    m.Room = std::max(screen ? screen->availableGeometry().width() : 0, MainWindowDesignWidth) -
             2 * Grid->frameWidth() - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const TDayGridSizes sizes = DayGridSizes(m);

    Grid->BeginUpdate();
    for (int r = 0; r < std::min(Grid->RowCount(), TDayLayout::FixedRows); ++r)
        Grid->SetRowHeights(r, sizes.HeaderRow);
    for (int r = TDayLayout::FixedRows; r < Grid->RowCount(); ++r)
        Grid->SetRowHeights(r, r < int(RowHeights.size()) ? RowHeights[r] : sizes.MasterRow);
    Grid->SetColWidths(0, m.DateWidth > 0 ? sizes.NameCol : 2 * Grid->DefaultColWidth());
    const int w = m.LabelWidth > 0 ? sizes.TimeCol : Grid->DefaultColWidth();
    for (int c = 1; c < Grid->ColCount(); ++c)
        Grid->SetColWidths(c, c < int(ColWidths.size()) ? ColWidths[c] : w);
    Grid->EndUpdate();
}

void TfrmMain::GridMergeCells(int ACol, int ARow, int& ALeft, int& ATop, int& ARight, int& ABottom)
{
    Day.MergeCells(ACol, ARow, ALeft, ATop, ARight, ABottom);
}

void TfrmMain::GridDrawCellText(TMCStringGrid* Sender, int ACol, int ARow, const QRect& ARect,
                                QString AText, bool& Handled)
{
    TGridCanvas& canvas = Sender->Canvas();
    if (ARow < TDayLayout::FixedRows) {
        TTextStyle style = canvas.TextStyle;
        style.Alignment = Qt::AlignHCenter;
        style.Layout = Qt::AlignVCenter;
        style.SingleLine = false;
        style.WordBreak = true;
        const QFont saved = canvas.Font;
        QRect rect = ARect;
        if (ACol == 0) {
            canvas.Font.setBold(true);
            canvas.Font.setUnderline(true);
        } else if (ARow == 0) {
            // The day's begin and end stand at the edges of a block wider than their column.
            style.Alignment = Day.TimeLabelAlignment(ACol);
            if (style.Alignment != Qt::AlignHCenter)
                rect.adjust(3, 0, -3, 0);
        }
        canvas.TextRect(rect, rect.left(), rect.center().y(), AText, style);
        canvas.Font = saved;
    } else {
        if (m_dragging && QPoint(ACol, ARow) == m_dropCell) {
            canvas.BrushColor = QColor(255, 200, 0); // where the dragged work would begin
            canvas.FillRect(ARect);
        } else if (Day.DTIDAt(ACol, ARow) != 0) {
            canvas.BrushColor = QColor(0, 128, 0); // clGreen
            canvas.FillRect(ARect);
            canvas.FontColor = QColor(255, 255, 255); // clWhite
        } else if (Day.IsOffCell(ACol, ARow)) {
            canvas.BrushColor = OffTimeColor();
            canvas.FillRect(ARect);
        }
        TTextStyle style = canvas.TextStyle;
        style.WordBreak = true;
        style.SingleLine = false;
        canvas.TextRect(ARect, ARect.left() + 3, ARect.top() + 3, AText, style);
    }
    Handled = true;
}

QString TfrmMain::GridAccessibleName(int ACol, int ARow) const
{
    if (ARow < TDayLayout::FixedRows)
        return ACol == 0 ? Grid->Cells(0, 0) : TDayNames::ColumnName(Day, ACol);
    if (ACol == 0)
        return Grid->Cells(0, ARow);
    return DayNames.CellName(Day, ACol, ARow, Grid->Cells(0, ARow));
}

void TfrmMain::cellUnderPointer(int& ACol, int& ARow) const
{
    ACol = -1;
    ARow = -1;
    if (m_pointer.x() < 0 || m_pointer.y() < 0)
        return;
    Grid->MouseToCell(m_pointer.x(), m_pointer.y(), ACol, ARow);
}

void TfrmMain::GridMouseMove()
{
    int c = -1;
    int r = -1;
    cellUnderPointer(c, r);
    const bool dateCell = c == 0 && (r == 0 || r == 1);
    // The grid's own cursor: the cells show it unless a border being hovered shows the
    // sizing cursor.
    if (dateCell)
        Grid->setCursor(Qt::PointingHandCursor);
    else
        Grid->unsetCursor();
}

void TfrmMain::GridHeaderClick()
{
    int c = -1;
    int r = -1;
    cellUnderPointer(c, r);
    if (!(c == 0 && (r == 0 || r == 1)))
        return;
    CalendarClick();
}

void TfrmMain::GridDblClick()
{
    int c = -1;
    int r = -1;
    cellUnderPointer(c, r);
    if (c < 1 || r < TDayLayout::FixedRows)
        return;
    // The first click of the double click has made the cell under the pointer current.
    OpenWorkAt(Grid->Col(), Grid->Row());
}

bool TfrmMain::NewWorkFree(int row, const QDateTime& begin, const QDateTime& end)
{
    // The database, not the cells: both half-columns under a label stand for its hour, and
    // another workstation may have booked it since the day was read.
    if (!m_dm.CheckTimeBusy(Day.RowMstrID.value(row), 0, begin, end))
        return true;
    MessageDlg(this, QMessageBox::Information, MasterBusyText(begin));
    return false;
}

void TfrmMain::OpenWorkAt(int col, int row)
{
    if (col < 1 || col >= Day.ColTime.size() || row < TDayLayout::FixedRows ||
        row >= Day.RowCount())
        return;
    const int id = Day.DTIDAt(col, row);
    if (col == Day.LastCol() && id == 0)
        return; // a new work cannot begin at the end of the day

    TDataSet& works = *m_dm.tbDT;
    // The work is read afresh by its key: another workstation may have changed or deleted
    // it since the day was read (then a new work starts in its place).
    const bool found = id != 0 && m_dm.LoadWork(id);
    const QDateTime begin = Day.ColTime.value(col);
    // The slot clicked must still be free in the database; then a slot in the master's time
    // off is booked only when the user says so.
    const QDateTime slotEnd = begin.addSecs(qint64(Day.WorkDay().SlotMin) * 60);
    if (!found && !NewWorkFree(row, begin, slotEnd)) {
        LoadDay(true, ScheduleDate()); // the day shows who took the hour
        return;
    }
    if (!found && !Day.IsWorking(row, begin, begin.addSecs(1)) && !ConfirmOffTime(this))
        return;
    try {
        if (!found) {
            works.Append();
            works.SetValue(QStringLiteral("Mstr"), Day.RowMstrID.value(row));
            works.SetValue(QStringLiteral("BeginDT"), begin);
            works.SetValue(QStringLiteral("EndDT"), Day.NewWorkEnd(row, begin));
        }
        const QDateTime oldBegin =
            VarNvl(works.Value(QStringLiteral("BeginDT")), ZeroDateTime()).toDateTime();
        WrkEdit()->ShowModal(oldBegin);
    } catch (...) {
        // The day shows what the database holds, also after an error.
        works.Cancel();
        LoadDay(true, ScheduleDate());
        throw;
    }
    const TClientWork chosen = WrkEdit()->TakeChosenWork();
    if (chosen.DTID != 0) {
        ShowWork(chosen.DTID, chosen.BeginDT.date());
        return;
    }
    LoadDay(true, ScheduleDate());
}

bool TfrmMain::ShowWork(int workId, QDate date)
{
    LoadDay(true, date);
    pcMain->setCurrentWidget(tsQue);
    for (int row = TDayLayout::FixedRows; row < Day.RowCount(); ++row) {
        for (int col = 1; col < Day.ColCount(); ++col) {
            if (Day.DTIDAt(col, row) == workId) {
                Grid->SetCol(col);
                Grid->SetRow(row);
                Grid->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
    }
    return false;
}

} // namespace vistemar
