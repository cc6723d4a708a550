// The module's one non-visual container of shared services: the shared connection `Database1`
// ("Data_Base"), the steps run after that connection logs in by itself, the language dispatcher and
// the component-text localizer.
//
// The grid style sheets and image lists that the original container also held have no user in this
// module and are not kept.
#pragma once

#include "platform/db/Database.h"
#include "src/data/Localization.h"

#include <QObject>

#include <functional>
#include <string>

namespace sup055 {

class TDataModule_Library : public QObject {
public:
    explicit TDataModule_Library(QObject* owner = nullptr);
    ~TDataModule_Library() override;

    TsiLangDispatcher siLangDispatcher_Main;
    zorva::Database Database1;
    TcxLocalizer cxLocalizer;

    // Makes the company current in the database session.
    void SetEmpresa(double codigo_empresa);

    void Database1AfterConnect(zorva::Database& Sender);
    void DataModuleCreate();

    // The folder of the running program, where the translation file is looked for. Tests replace it.
    static std::function<std::string()>& ProgramFolder();
};

extern TDataModule_Library* DataModule_Library;

// The parameter list the module ships with (before the host hands over its own).
zorva::Strings ShippedDatabaseParams();

} // namespace sup055
