// A session keeps the named databases of one user of the access layer. Queries reach a database
// by its name, matched without regard to case. The default session is named "Default".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorva {

class Database;

class Session {
public:
    explicit Session(std::string name) : name_(std::move(name)) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    static Session& Default();

    const std::string& SessionName() const { return name_; }
    Database* FindDatabase(std::string_view name) const;
    // EDatabaseError when no database of that name exists.
    Database& DatabaseByName(std::string_view name) const;

private:
    friend class Database;
    void Add(Database* db);
    void Remove(Database* db);

    std::string name_;
    std::vector<Database*> databases_;
};

} // namespace zorva
