// What the server benchmarks read from the scripts they run (scripts/pg.sh start prints
// "PGROOT=..." and "PG=..." lines).
#pragma once

#include <cstdio>
#include <string>

namespace zorva::bench {

// The output of a shell command; empty when it fails.
inline std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        if (pclose(p) != 0) out.clear();
    }
    return out;
}

// The value of the line "key=value" in `text`; empty when there is none.
inline std::string LineValue(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 1;
    return text.substr(from, text.find('\n', from) - from);
}

} // namespace zorva::bench
