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

using DBSyncProc = void (*)(void*, zorva::Connection*, void*);
using ReportProc = void (*)(void*, unsigned char);
using LibExitProc = void (*)();
}
