#pragma once

#include "Connection.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "core/AppFiles.h"
#include "core/IniStore.h"
#include "core/TemplateExpander.h"

#include <QObject>
#include <QTimer>
#include <memory>

namespace vistemar {

// The data module: the one connection `DB` of the process and the datasets that the
// windows and the notification code share, with the statements they run. Windows bind to
// the data sources (ds*). Owned by the application; lives on the main thread.
//
// The parts of the module that need a display (tray icon, image list, calendar dialog)
// live in the user-interface layer (frm_DMUi) and use this object.
class TDM : public QObject
{
    Q_OBJECT

public:
    // DataModuleCreate: creates the datasets (all closed) and the empty shared settings store.
    explicit TDM(TAppFiles& files, QObject* parent = nullptr);
    // DataModuleDestroy.
    ~TDM() override;

    // Connects `DB` to the database of the workstation (the SQLite file DBFileName). Errors
    // of the connection propagate with the database layer's message.
    void ConnectDB();
    // Opens tbCfg, tbMstr, tbDT and tbNtf, in this order (start-up).
    void OpenSharedDataSets();

    TAppFiles& Files() const { return m_files; }

    // Whether queue processing is switched on at this workstation; the settings window
    // keeps it in step with its switch. Off until then.
    bool IsNtfEnabled() const { return m_ntfEnabled; }
    void SetNtfEnabled(bool enabled) { m_ntfEnabled = enabled; }

    // Components, in the order the module declares them.
    TConnection* DB;
    TDataSet* tbMstr;
    TDataSet* tbDT;
    TDataSetModel* dsDT;
    TDataSetModel* dsMstr;
    TDataSet* qrChkTime;
    TDataSet* qrMstrDay;
    TDataSet* tbNtf;
    TDataSetModel* dsNtf;
    TDataSet* qrDelDTNtf;
    QTimer* tmrSenfNtf;
    TUpdateSQL udsNtf;
    TDataSet* tbCfg;
    TDataSetModel* dsCfg;

    // The shared settings text of tbCfg.Cfg, in memory.
    std::unique_ptr<TIniStore> CfgIni;

    // The template with its bracketed expressions evaluated against the current row of
    // tbDT ("ERROR: DataSet not active!" while tbDT is closed).
    QString ExpandTemplate(const QString& templateText)
    {
        return m_templates->ExpandTemplate(templateText);
    }
    TExprParser& TemplateParser() { return m_templates->TemplateParser(); }

private:
    // The current row of tbDT, as the template expansion reads it.
    class TWorkRow : public ITemplateRow
    {
    public:
        explicit TWorkRow(const TDataSet& works)
            : m_works(works)
        {}
        bool IsActive() const override { return m_works.Active(); }
        QVariant FieldValue(const QString& fieldName) const override
        {
            return m_works.Value(fieldName);
        }

    private:
        const TDataSet& m_works;
    };

    TAppFiles& m_files;
    std::unique_ptr<TWorkRow> m_workRow;
    std::unique_ptr<TTemplateExpander> m_templates;
    bool m_ntfEnabled = false;
};

} // namespace vistemar
