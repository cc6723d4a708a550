// The library's exported functions and their C signatures, for hosts that load it with dlopen.
#pragma once

#define SUP055_EXPORT __attribute__((visibility("default")))

namespace zorva {
class Connection;
}

extern "C" {

// Hands the module the host's open connection; the first and third arguments are not read.
SUP055_EXPORT void DBSync(void* notRead1, zorva::Connection* handle, void* notRead3);
// Opens the report window: modal when `modal` is non-zero (the call returns when it closes).
SUP055_EXPORT void ex_relatorio_conferencia_nota_entrada(void* notRead, unsigned char modal);
// Tears the module down; the host unloads the library next.
SUP055_EXPORT void LibExit();

// For host programs (and their developers' tools): opens one of the shared lookup dialogs over a
// SELECT, exactly as a host's own call of that dialog's `Open` would, and hands each returned value
// to `emit` (with `context`). `dialog` is 1 (TF_PesquisaGlobal), 2 (TF_PesquisaGlobal2), 5
// (TF_PesquisaGlobal5) or sup055_lookup_5report (TF_PesquisaGlobal5Report, which returns one value
// per chosen row; `multi` non-zero lets the user tick rows, `activeColumn` names the column of the
// active flag, null or empty for none); `wordSearch` non-zero shows the search panel; `orderField`
// may be null. Returns 1 when the user accepted, 0 when they cancelled. Errors as the other exports
// (the multi-select lookup's quiet failures included).
enum { sup055_lookup_5report = 55 };
struct sup055_lookup_request {
    int dialog;
    const char* sql;
    int resultField;
    int defaultField;
    int defaultOperator;
    int wordSearch;
    const char* orderField;
    int multi;
    const char* activeColumn;
};
SUP055_EXPORT int ex_pesquisa_global(const sup055_lookup_request* request,
                                     void (*emit)(const char* value, void* context), void* context);

using DBSyncProc = void (*)(void*, zorva::Connection*, void*);
using ReportProc = void (*)(void*, unsigned char);
using LibExitProc = void (*)();
using LookupProc = int (*)(const sup055_lookup_request*, void (*)(const char*, void*), void*);
}
