#pragma once

#include "TestEnv.h"
#include "data/Connection.h"
#include "data/Schema.h"
#include "data/frm_DM.h"

#include <memory>

// The set-up that data, queue and window tests share: a fresh database file and a data
// module on it. Header-only, so a test that links the data library can use it.
namespace vistemar::test {

// A new SQLite database with the schema, "Vistemar.mdb" in a fresh case folder.
inline QString NewDatabase(const QString& caseName)
{
    const QString fileName = NewCaseDir(caseName) + QStringLiteral("/Vistemar.mdb");
    TConnection c;
    c.CreateSQLite(fileName);
    Schema::Create(c);
    return fileName;
}

// A data module connected to `files` with its shared datasets open.
inline std::unique_ptr<TDM> OpenDataModule(TAppFiles& files)
{
    auto dm = std::make_unique<TDM>(files);
    dm->ConnectDB();
    dm->OpenSharedDataSets();
    return dm;
}

} // namespace vistemar::test
