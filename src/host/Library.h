// The library's spine: the start-up block, the three entry points' work and the tear-down.
//
// The order of creation and release of the shared single instances is fixed: the windows first,
// the data module last; `LibExit` releases them in the same order, clearing each reference before
// freeing the object. Report windows left open in modeless mode live until the library unloads.
#pragma once

#include "platform/core/DateTime.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace zorva {
class Connection;
}

namespace sup055 {

class TF_Relatorio_Conferencia_Nota_Entrada;

extern TF_Relatorio_Conferencia_Nota_Entrada* F_Relatorio_Conferencia_Nota_Entrada;

// The local clock the server clock is compared with. Tests replace it. (Functions, not globals: the
// start-up block runs while the library loads, before globals of other units may be initialised.)
std::function<zorva::DateTime()>& LocalClock();

// What the component pack needs first and last; this platform has none, the calls mark the places.
void InitializeComponentPack();
void FinalizeComponentPack();

// The start-up block: the shared windows and the data module, then the short date format. No
// database access. Needs the application object (a QApplication) to exist.
void StartUp();

// The work of the three exports.
void DBSyncWork(zorva::Connection* handle);
void ReportWork(bool modal);
void LibExitWork();

// The multi-select lookup's number in a lookup request (the others go by their unit's number).
inline constexpr int kLookup5Report = 55;

// A host's call of a shared lookup dialog (1, 2, 5 or kLookup5Report), as the lookup export
// receives it. `Multi` and `ActiveColumn` are read by the multi-select lookup only.
struct LookupRequest {
    int Dialog = 1;
    std::string Sql;
    int ResultField = 1;
    int DefaultField = 1;
    int DefaultOperator = 1;
    bool WordSearch = false;
    std::string OrderField;
    bool Multi = false;
    std::string ActiveColumn;
};
// The values the dialog returned (one, or for the multi-select lookup one per chosen row; none when
// the user cancelled or the value is Null);
// `accepted` tells which. Exception on a dialog number the module has not.
std::vector<std::string> LookupWork(const LookupRequest& request, bool& accepted);

// The library's unload: destroys every window the application object still owns (modeless report
// windows included), the shared instances LibExit did not free, and the application object.
void Unload();

// A failure of the start-up block, raised by every export (a loader cannot report it).
void SetStartUpError(std::string message);
// An error the start-up block met and went on (it could show no message box then): the next export
// raises it, once.
void SetStartUpNotice(std::string message);

// True when the server clock S and the local clock L differ by no more than three hours.
bool ClocksAgree(zorva::DateTime server, zorva::DateTime local);

// The warning shown when they do not.
inline constexpr const char* kClockWarning = "Data/hora do servidor é muito diferente do computador local.";

} // namespace sup055
