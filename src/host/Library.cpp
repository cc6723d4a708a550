#include "src/host/Library.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/db/Database.h"
#include "platform/ui/Application.h"
#include "platform/ui/Modal.h"
#include "src/data/ModuleFormat.h"
#include "src/data/U_Datamodule_Library.h"
#include "src/data/U_ZORVA.h"
#include "src/forms/U_Erro.h"
#include "src/lookup/C_PesquisaGlobal.h"
#include "src/lookup/C_PesquisaGlobal2.h"
#include "src/lookup/C_PesquisaGlobal5.h"
#include "src/lookup/C_PesquisaGlobal5Report.h"
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada.h"

#include <QLocale>
#include <QPointer>

#include <cmath>
#include <cstdint>

namespace sup055 {

TF_Relatorio_Conferencia_Nota_Entrada* F_Relatorio_Conferencia_Nota_Entrada = nullptr;

std::function<zorva::DateTime()>& LocalClock()
{
    static std::function<zorva::DateTime()> clock = [] { return zorva::DateTime::Now(); };
    return clock;
}

namespace {

std::string& StartUpError()
{
    static std::string message;
    return message;
}

std::string& StartUpNotice()
{
    static std::string message;
    return message;
}

bool tornDown = false;

void CheckUsable()
{
    if (!StartUpError().empty()) throw zorva::Exception("The report module did not start: " + StartUpError());
    if (tornDown || !DataModule_Library) throw zorva::Exception("The report module has been shut down");
    if (!StartUpNotice().empty()) {
        const std::string notice = std::move(StartUpNotice());
        StartUpNotice().clear();
        throw zorva::Exception(notice);
    }
}

// Frees a shared instance the way the tear-down requires: the reference is cleared first.
template <class T> void Release(T*& reference)
{
    T* object = reference;
    reference = nullptr;
    delete object;
}

// The application's exception slot while the error window exists: its translation.
void TranslateThroughErrorWindow(QObject* sender, const zorva::Exception& error)
{
    if (F_Erro)
        F_Erro->Translate(sender, error);
    else if (zorva::Application::Instance().ShowException)
        zorva::Application::Instance().ShowException(error);
}

// A shared window goes the same way, through its destroy event.
template <class T> void ReleaseForm(T*& reference)
{
    T* object = reference;
    reference = nullptr;
    if (object) object->Free();
}

} // namespace

void SetStartUpError(std::string message)
{
    StartUpError() = std::move(message);
}

void SetStartUpNotice(std::string message)
{
    StartUpNotice() = std::move(message);
}

void InitializeComponentPack()
{
}
void FinalizeComponentPack()
{
}

namespace {
// Qt's own texts follow the module's language: 1 Portuguese, 2 Spanish, 3 English (Qt's own).
const char* QtLanguage(int language)
{
    switch (language) {
    case 2:
        return "es";
    case 3:
        return "";
    default:
        return "pt_BR";
    }
}
} // namespace

void StartUp()
{
    InitializeComponentPack();
    zorva::Application::Instance();
    // The print dialog and the standard boxes speak the module's language from the start.
    zorva::Application::Instance().LoadQtTranslation(QString::fromLatin1(QtLanguage(1)));
    // The shared windows are created here, in their order, before the data module; none of them
    // may open a query while being created, since the connection does not exist yet.
    F_PesquisaGlobal = zorva::CreateForm<TF_PesquisaGlobal>(nullptr);
    zorva::Application::Instance().Own(F_PesquisaGlobal);
    F_PesquisaGlobal2 = zorva::CreateForm<TF_PesquisaGlobal2>(nullptr);
    zorva::Application::Instance().Own(F_PesquisaGlobal2);
    F_PesquisaGlobal5 = zorva::CreateForm<TF_PesquisaGlobal5>(nullptr);
    zorva::Application::Instance().Own(F_PesquisaGlobal5);
    F_PesquisaGlobal5Report = zorva::CreateForm<TF_PesquisaGlobal5Report>(nullptr);
    zorva::Application::Instance().Own(F_PesquisaGlobal5Report);
    F_Erro = zorva::CreateForm<TF_Erro>();
    zorva::Application::Instance().Own(F_Erro);
    DataModule_Library = new TDataModule_Library();

    zorva::FormatSettings& format = ModuleFormat();
    const QLocale locale = QLocale::system();
    format.DecimalSeparator = locale.decimalPoint().at(0).toLatin1();
    format.ThousandSeparator =
        locale.groupSeparator().isEmpty() ? ' ' : locale.groupSeparator().at(0).toLatin1();
    if (format.DecimalSeparator == 0) format.DecimalSeparator = '.';
    if (format.ThousandSeparator == 0) format.ThousandSeparator = ' ';
    format.ShortDateFormat = "dd/mm/yyyy";
    tornDown = false;
}

void DBSyncWork(zorva::Connection* handle)
{
    CheckUsable();
    zorva::Application::Instance(); // the application object and its window exist
    zorva::Application::Instance().OnException = TranslateThroughErrorWindow;

    zorva::Database& db = DataModule_Library->Database1;
    db.CloseDataSets();
    db.Close();
    db.SetHandle(handle);
    const std::string parameters = LeParametrosSessao();
    db.SetHandle(nullptr);
    db.Params.SetText(parameters);
    db.SetHandle(handle);

    // A value that is no whole number of the dispatcher's range selects 1 (never a narrowed number).
    std::int64_t language = 1;
    if (!zorva::TryStrToInt(db.Params.Values("LANGUAGE"), language) || language < INT32_MIN ||
        language > INT32_MAX)
        language = 1;
    DataModule_Library->siLangDispatcher_Main.SetActiveLanguage(static_cast<int>(language));
    zorva::Application::Instance().LoadQtTranslation(
        QString::fromLatin1(QtLanguage(static_cast<int>(language))));
}

bool ClocksAgree(zorva::DateTime server, zorva::DateTime local)
{
    // Compared in whole milliseconds, so that exactly three hours either way passes.
    const long long difference = std::llround((local - server) * 86400000.0);
    return difference >= -3LL * 3600 * 1000 && difference <= 3LL * 3600 * 1000;
}

void ReportWork(bool modal)
{
    CheckUsable();
    // Created and freed as every window of the module is, so its create event runs now (the clock
    // check may refuse to show it) and its destroy event runs in modal mode too.
    auto* window = zorva::CreateForm<TF_Relatorio_Conferencia_Nota_Entrada>(nullptr);
    F_Relatorio_Conferencia_Nota_Entrada = window;
    zorva::Application::Instance().Own(window);
    // A modeless window the user closes and releases takes the reference with it.
    QObject::connect(window, &QObject::destroyed, [window] {
        if (F_Relatorio_Conferencia_Nota_Entrada == window) F_Relatorio_Conferencia_Nota_Entrada = nullptr;
    });
    QPointer<TF_Relatorio_Conferencia_Nota_Entrada> alive(window);
    auto forget = [&] {
        if (F_Relatorio_Conferencia_Nota_Entrada == window) F_Relatorio_Conferencia_Nota_Entrada = nullptr;
        if (alive) alive->Free();
    };
    try {
        const zorva::DateTime server = DataHoraServidor();
        const zorva::DateTime local = LocalClock()();
        if (!modal) {
            window->Show(); // lives until the library unloads (or the user closes and releases it)
            return;
        }
        if (ClocksAgree(server, local))
            window->ShowModal();
        else
            zorva::MessageDlg(QString::fromUtf8(kClockWarning), zorva::mtWarning, zorva::mbOK);
    } catch (...) {
        // A window that will never be shown is not left behind.
        forget();
        throw;
    }
    forget();
}

std::vector<std::string> LookupWork(const LookupRequest& request, bool& accepted)
{
    CheckUsable();
    accepted = false;
    zorva::Value result;
    switch (request.Dialog) {
    case 1:
        F_PesquisaGlobal->Query.Close();
        F_PesquisaGlobal->Query.SQL().Clear();
        F_PesquisaGlobal->Query.SQL().SetText(request.Sql);
        F_PesquisaGlobal->ResultField = request.ResultField;
        F_PesquisaGlobal->WordSearch = request.WordSearch;
        result = F_PesquisaGlobal->Open();
        accepted = F_PesquisaGlobal->ModalResult() == zorva::mrOk;
        break;
    case 2:
        result =
            F_PesquisaGlobal2->Open(request.Sql, request.ResultField, request.DefaultField,
                                    request.DefaultOperator, request.WordSearch ? pgWordSearch : pgSingle);
        accepted = F_PesquisaGlobal2->ModalResult() == zorva::mrOk;
        break;
    case 5:
        result = F_PesquisaGlobal5->Open(request.Sql, request.ResultField, request.DefaultField,
                                         request.DefaultOperator,
                                         request.WordSearch ? pgWordSearch : pgSingle, request.OrderField);
        accepted = F_PesquisaGlobal5->ModalResult() == zorva::mrOk;
        break;
    case kLookup5Report: {
        TParametrosPesquisa& p = F_PesquisaGlobal5Report->parametrosPesquisa;
        p.Sql = request.Sql;
        p.ResultField = zorva::Value(request.ResultField);
        p.DefaultField = zorva::Value(request.DefaultField);
        p.DefaultOperator = zorva::Value(request.DefaultOperator);
        p.nomeCampoAtivo = request.ActiveColumn;
        p.Style = request.WordSearch ? pgWordSearch : pgSingle;
        p.utilizaMultiplasSelecao = request.Multi;
        const std::unique_ptr<zorva::Strings> list = F_PesquisaGlobal5Report->Open();
        // The dialog ends a failure quietly, as its callers expect; a host's tool reports it.
        if (!F_PesquisaGlobal5Report->UltimaFalha().empty())
            throw zorva::Exception(F_PesquisaGlobal5Report->UltimaFalha());
        accepted = list != nullptr;
        return accepted ? list->Lines() : std::vector<std::string>{};
    }
    default:
        throw zorva::Exception("There is no lookup dialog " + std::to_string(request.Dialog));
    }
    std::vector<std::string> values;
    if (accepted && !result.IsNull()) values.push_back(result.AsString(ModuleFormat()));
    return values;
}

void LibExitWork()
{
    CheckUsable();
    ReleaseForm(F_PesquisaGlobal);
    ReleaseForm(F_PesquisaGlobal2);
    ReleaseForm(F_PesquisaGlobal5);
    ReleaseForm(F_PesquisaGlobal5Report);
    // A modeless report window may outlive the error window: its errors go to the standard box.
    zorva::Application::Instance().OnException = nullptr;
    ReleaseForm(F_Erro);
    Release(DataModule_Library);
    FinalizeComponentPack();
    tornDown = true;
}

void Unload()
{
    // The shared windows are owned by the application object and go with it.
    F_PesquisaGlobal2 = nullptr;
    F_PesquisaGlobal5 = nullptr;
    F_PesquisaGlobal5Report = nullptr;
    F_Erro = nullptr;
    F_ProcessarContabilizacaoInconsistencia = nullptr;
    if (zorva::Application::Exists()) {
        zorva::Application::Instance().OnException = nullptr;
        zorva::Application::Shutdown();
    }
    F_Relatorio_Conferencia_Nota_Entrada = nullptr;
    Release(DataModule_Library);
}

} // namespace sup055
