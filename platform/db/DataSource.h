// A data source: the named link between a query and the data-aware controls that show it (a grid, a
// drop-down list). Windows keep one per query they show, as their descriptions name them, and wire
// their controls to the source's data set.
#pragma once

#include <string>
#include <utility>

namespace zorva {

class Query;

class DataSource {
public:
    explicit DataSource(std::string name, Query* dataSet = nullptr) : name_(std::move(name)), DataSet(dataSet)
    {
    }

    const std::string& Name() const { return name_; }

private:
    std::string name_;

public:
    // The query shown through this source; not owned.
    Query* DataSet;
};

} // namespace zorva
