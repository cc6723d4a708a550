// Row sources a report reads. `DataPipeline` is the contract (navigation, bookmarks, fields by
// index and name); `QueryPipeline` reads a `Query` (the pipeline the module's reports are written
// against), `RowsPipeline` holds rows in memory (reports built by code, tests, benchmarks).
//
// The engine moves the pipeline itself: a band's handlers see the row that band prints, a group
// footer sees the last row of its group, and the summary the last row of the report.
#pragma once

#include "platform/core/Value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorva {

class Connection;
class Query;

class DataPipeline {
public:
    explicit DataPipeline(std::string name = {}) : Name(std::move(name)) {}
    virtual ~DataPipeline() = default;
    DataPipeline(const DataPipeline&) = delete;
    DataPipeline& operator=(const DataPipeline&) = delete;

    std::string Name;

    // Called before a report traverses the rows: makes them readable.
    virtual void Open() {}
    // Around one run of a report over the pipeline (from before its first page to after its last):
    // a pipeline over a database holds one consistent view of it meanwhile, so that a change
    // committed by a writer mid-run never makes the report disagree with itself.
    virtual void BeginRun() {}
    virtual void EndRun() {}
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual std::int64_t GetBookmark() const = 0;
    virtual void GotoBookmark(std::int64_t bookmark) = 0;

    virtual int FieldCount() const = 0;
    virtual const std::string& FieldName(int index) const = 0;
    // The current row's value; null when there is no current row.
    virtual const Value& FieldValue(int index) const = 0;
    // The field's own display format ("" when it has none).
    virtual std::string FieldDisplayFormat(int /*index*/) const { return {}; }
    // How many rows there are, when known without reading them (progress displays); 0 otherwise.
    virtual std::int64_t KnownRecordCount() const { return 0; }

    // Index of the field named `name` (letter case ignored), -1 when there is none.
    int FindField(std::string_view name) const;
    // EDatabaseError "Field 'X' not found" when there is none.
    int FieldIndex(std::string_view name) const;
    const Value& FieldByName(std::string_view name) const { return FieldValue(FieldIndex(name)); }
};

// A pipeline over a `Query` (which must outlive it). It opens the query when it is closed.
class QueryPipeline : public DataPipeline {
public:
    explicit QueryPipeline(std::string name = {}, Query* dataSource = nullptr)
        : DataPipeline(std::move(name)), DataSource(dataSource)
    {
    }
    Query* DataSource;

    void Open() override;
    // The query's connection holds a snapshot (Connection::BeginSnapshot) for the run: every query
    // on that connection (the sub-reports' too) reads the database as it was when the run began,
    // or when the query was opened, if it is open already.
    void BeginRun() override;
    void EndRun() override;
    void First() override;
    void Next() override;
    bool Eof() const override;
    bool IsEmpty() const override;
    std::int64_t GetBookmark() const override;
    void GotoBookmark(std::int64_t bookmark) override;
    int FieldCount() const override;
    const std::string& FieldName(int index) const override;
    const Value& FieldValue(int index) const override;
    std::string FieldDisplayFormat(int index) const override;

private:
    Query& Source() const;
    Connection* snapshot_ = nullptr; // the connection holding the run's snapshot
};

// Rows held in memory.
class RowsPipeline : public DataPipeline {
public:
    explicit RowsPipeline(std::string name = {}, std::vector<std::string> columns = {})
        : DataPipeline(std::move(name)), Columns(std::move(columns))
    {
    }

    std::vector<std::string> Columns;
    std::vector<std::vector<Value>> Rows;
    void AddRow(std::vector<Value> row);

    void First() override { cursor_ = 0; }
    void Next() override
    {
        if (cursor_ < Rows.size()) ++cursor_;
    }
    bool Eof() const override { return cursor_ >= Rows.size(); }
    bool IsEmpty() const override { return Rows.empty(); }
    std::int64_t GetBookmark() const override { return static_cast<std::int64_t>(cursor_); }
    void GotoBookmark(std::int64_t bookmark) override;
    int FieldCount() const override { return static_cast<int>(Columns.size()); }
    const std::string& FieldName(int index) const override { return Columns.at(static_cast<size_t>(index)); }
    const Value& FieldValue(int index) const override;
    std::int64_t KnownRecordCount() const override { return static_cast<std::int64_t>(Rows.size()); }

private:
    size_t cursor_ = 0;
};

} // namespace zorva
