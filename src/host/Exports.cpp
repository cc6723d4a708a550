// The three entry points the host calls, in this order: DBSync once, the report any number of
// times, LibExit once. Errors reach the host as zorva::Exception (the platform's type, shared by
// host and module); nothing else crosses the boundary.
#include "src/host/Exports.h"

#include "platform/core/Exceptions.h"
#include "src/host/Library.h"

#include <exception>
#include <string>
#include <vector>

namespace {

template <class F> void AtTheBoundary(F&& work)
{
    try {
        work();
    } catch (const zorva::Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw zorva::Exception(e.what());
    } catch (...) {
        throw zorva::Exception("Unknown error in the report module");
    }
}

} // namespace

extern "C" {

SUP055_EXPORT void DBSync(void* /*notRead*/, zorva::Connection* handle, void* /*notRead*/)
{
    AtTheBoundary([&] { sup055::DBSyncWork(handle); });
}

SUP055_EXPORT void ex_relatorio_conferencia_nota_entrada(void* /*notRead*/, unsigned char modal)
{
    AtTheBoundary([&] { sup055::ReportWork(modal != 0); });
}

SUP055_EXPORT void LibExit()
{
    AtTheBoundary([] { sup055::LibExitWork(); });
}

SUP055_EXPORT int ex_pesquisa_global(const sup055_lookup_request* request, void (*emit)(const char*, void*),
                                     void* context)
{
    bool accepted = false;
    AtTheBoundary([&] {
        if (!request || !request->sql) throw zorva::Exception("A lookup needs a SELECT");
        sup055::LookupRequest r;
        r.Dialog = request->dialog;
        r.Sql = request->sql;
        r.ResultField = request->resultField;
        r.DefaultField = request->defaultField;
        r.DefaultOperator = request->defaultOperator;
        r.WordSearch = request->wordSearch != 0;
        r.OrderField = request->orderField ? request->orderField : "";
        r.Multi = request->multi != 0;
        r.ActiveColumn = request->activeColumn ? request->activeColumn : "";
        const std::vector<std::string> values = sup055::LookupWork(r, accepted);
        if (emit)
            for (const std::string& v : values)
                emit(v.c_str(), context);
    });
    return accepted ? 1 : 0;
}

} // extern "C"
