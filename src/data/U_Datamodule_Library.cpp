/*
 * Prepares the shared Oracle connection and the translated component texts. The constructor names
 * Database1, gives it the shipped parameters and its AfterConnect handler, and then loads the
 * translation file if there is one. When the connection reports a login, the handler enables the
 * role, sets the language parameters and makes the default company current, in that order.
 * SetEmpresa can switch the company later on the same connection.
 */
#include "src/data/U_Datamodule_Library.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/core/Settings.h"
#include "platform/db/Query.h"
#include "platform/ui/Guard.h"
#include "src/data/ModuleFormat.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace sup055 {

// Starts null, and the constructor does not set it, so building a module is not enough to make it
// reachable here.
TDataModule_Library* DataModule_Library = nullptr;

std::function<std::string()>& TDataModule_Library::ProgramFolder()
{
    // Returned by reference, so assigning to it replaces the folder for later calls. A replacement
    // has to be in place before a module is built, because the constructor already reads it.
    static std::function<std::string()> folder = [] {
        return QCoreApplication::applicationDirPath().toStdString();
    };
    return folder;
}

zorva::Strings ShippedDatabaseParams()
{
    zorva::Strings p;
    p.Add("SERVER NAME=" + zorva::Setting("server_name"));
    p.Add("NET PROTOCOL=TNS");
    p.Add("OPEN MODE=READ/WRITE");
    p.Add("SCHEMA CACHE SIZE=8");
    p.Add("LANGDRIVER=BLLT1PT0");
    p.Add("SQLQRYMODE=SERVER");
    p.Add("SQLPASSTHRU MODE=SHARED AUTOCOMMIT");
    p.Add("SCHEMA CACHE TIME=-1");
    p.Add("MAX ROWS=-1");
    p.Add("BATCH COUNT=200");
    p.Add("ENABLE SCHEMA CACHE=FALSE");
    p.Add("SCHEMA CACHE DIR=");
    p.Add("ENABLE BCD=FALSE");
    p.Add("ENABLE INTEGERS=FALSE");
    p.Add("LIST SYNONYMS=NONE");
    p.Add("ROWSET SIZE=20");
    p.Add("BLOBS TO CACHE=6144");
    p.Add("BLOB SIZE=8192");
    p.Add("USER NAME=" + zorva::Setting("user_name"));
    p.Add("PASSWORD=" + zorva::Setting("password"));
    // Read back by Database1AfterConnect, which makes this company current after login.
    p.Add("DEFAULT COMPANY=1");
    return p;
}

TDataModule_Library::TDataModule_Library(QObject* owner) : QObject(owner)
{
    setObjectName("DataModule_Library");
    Database1.SetDatabaseName("Data_Base");
    Database1.DriverName = "ORACLE";
    Database1.LoginPrompt = false;
    Database1.Params = ShippedDatabaseParams();
    Database1.AfterConnect = [this](zorva::Database& sender) { Database1AfterConnect(sender); };
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library()
{
    // Lets go of an adopted handle without closing the host's connection.
    Database1.Close();
}

void TDataModule_Library::SetEmpresa(double codigo_empresa)
{
    zorva::Query q;
    q.SetDatabaseName("Data_Base");
    q.SQL().Add("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;");
    q.ParamByName("empresa").SetAsFloat(codigo_empresa);
    q.ExecSQL();
}

void TDataModule_Library::Database1AfterConnect(zorva::Database& Sender)
{
    // The role password is a setting; it goes into the statement text (a role password cannot be
    // bound), so only letters and digits are accepted.
    const std::string rolePassword = zorva::Setting("role_password");
    // Checked apart from the format, so that the message can say which setting to define. Both
    // checks throw before any statement is sent.
    if (rolePassword.empty())
        throw zorva::EDatabaseError(
            "A senha do papel ZORVA_USER do banco de dados não está configurada: defina "
            "ZORVA_ROLE_PASSWORD ou role_password em zorva.conf");
    if (!zorva::IsValidRolePassword(rolePassword))
        throw zorva::EDatabaseError(
            "A senha configurada do papel ZORVA_USER deve começar com uma letra e ter só "
            "letras e dígitos, no máximo 30");

    // The second assignment discards whatever a failed parse left behind: "3" gives 3, while a
    // missing or unreadable entry gives 1.
    double company = 1;
    if (!zorva::TryStrToFloat(Sender.Params.Values("DEFAULT COMPANY"), company, ModuleFormat())) company = 1;

    zorva::Query q;
    q.SetDatabaseName("Data_Base");
    // The role comes first, so both calls below run with it enabled. In Oracle, SET ROLE also
    // turns off the session's roles that it does not name.
    q.SQL().Add("SET ROLE ZORVA_USER IDENTIFIED BY " + rolePassword);
    q.ExecSQL();
    // Add appends to the text, so the reused query must be cleared before each new statement.
    q.SQL().Clear();
    q.SQL().Add("BEGIN ZORVA.SET_NLS_PARAMETERS; END;");
    q.ExecSQL();
    q.SQL().Clear();
    q.SQL().Add("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;");
    q.ParamByName("empresa").SetAsFloat(company);
    q.ExecSQL();
}

void TDataModule_Library::DataModuleCreate()
{
    std::string folder = ProgramFolder()();
    // "/opt/app" becomes "/opt/app/". An empty folder stays empty, which leaves a bare file name
    // relative to the working directory.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string fileName = folder + "traducaodevexpress.ini";
    if (!QFileInfo::exists(QString::fromStdString(fileName))) return;
    try {
        cxLocalizer.LoadFromFile(fileName);
        cxLocalizer.SetLanguageIndex(1);
        // Switched on last, once the file is loaded and the language chosen. A failure on the way
        // leaves the localizer off and is passed to HandleException.
        cxLocalizer.Active = true;
    } catch (...) {
        cxLocalizer.Active = false;
        zorva::HandleException(std::current_exception());
    }
}

} // namespace sup055
