// Pipelines over a query and over rows in memory.
#include "platform/report/DataPipeline.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/db/Query.h"

namespace zorva {

namespace {
// FieldValue returns a reference, so the null it gives for an empty row set needs storage that
// outlives the call.
const Value kNull;
}

// Scans in field order, so the first of several matching names wins; -1 means no match, which
// FieldIndex turns into an exception.
int DataPipeline::FindField(std::string_view name) const
{
    const int n = FieldCount();
    for (int i = 0; i < n; ++i)
        if (SameText(FieldName(i), name)) return i;
    return -1;
}

int DataPipeline::FieldIndex(std::string_view name) const
{
    const int index = FindField(name);
    if (index < 0) throw EDatabaseError("Field '" + std::string(name) + "' not found");
    return index;
}

Query& QueryPipeline::Source() const
{
    if (!DataSource) throw Exception("Pipeline " + Name + " has no data source");
    return *DataSource;
}

void QueryPipeline::Open()
{
    // Source() throws when no query is set, so the direct DataSource use after it never meets a
    // null pointer.
    if (!Source().Active()) DataSource->Open();
}

void QueryPipeline::BeginRun()
{
    // Ends a snapshot left from an earlier run, so that two calls in a row don't lose track of the
    // first.
    EndRun();
    if (Connection* connection = Source().GetConnection()) {
        connection->BeginSnapshot();
        // Kept only once BeginSnapshot has returned; if it throws, EndRun has nothing to end.
        snapshot_ = connection;
    }
}

void QueryPipeline::EndRun()
{
    Connection* connection = snapshot_;
    // Cleared before EndSnapshot, so a repeated call, or one after a throw, doesn't end the same
    // snapshot twice.
    snapshot_ = nullptr;
    if (connection) connection->EndSnapshot();
}

void QueryPipeline::First()
{
    Open();
    DataSource->First();
}

void QueryPipeline::Next()
{
    Source().Next();
}
bool QueryPipeline::Eof() const
{
    return !Source().Active() || DataSource->Eof();
}
bool QueryPipeline::IsEmpty() const
{
    return !Source().Active() || DataSource->IsEmpty();
}
std::int64_t QueryPipeline::GetBookmark() const
{
    return Source().GetBookmark();
}
void QueryPipeline::GotoBookmark(std::int64_t bookmark)
{
    if (Source().GetBookmark() != bookmark || DataSource->Eof()) DataSource->GotoBookmark(bookmark);
}
int QueryPipeline::FieldCount() const
{
    // A closed query reports no fields, so FindField gives -1 instead of reading names from it.
    return Source().Active() ? DataSource->FieldCount() : 0;
}
const std::string& QueryPipeline::FieldName(int index) const
{
    return Source().Fields(index).FieldName();
}
const Value& QueryPipeline::FieldValue(int index) const
{
    return Source().Fields(index).AsValue();
}
std::string QueryPipeline::FieldDisplayFormat(int index) const
{
    return Source().Fields(index).DisplayFormat;
}

void RowsPipeline::AddRow(std::vector<Value> row)
{
    if (row.size() != Columns.size())
        throw Exception("Pipeline " + Name + ": a row of " + std::to_string(row.size()) + " values for " +
                        std::to_string(Columns.size()) + " columns");
    Rows.push_back(std::move(row));
}

void RowsPipeline::GotoBookmark(std::int64_t bookmark)
{
    // With 3 rows, bookmarks 0 to 2 pass; 3 throws and leaves the cursor where it was.
    if (bookmark < 0 || static_cast<size_t>(bookmark) >= Rows.size())
        throw EDatabaseError("Record not found");
    cursor_ = static_cast<size_t>(bookmark);
}

const Value& RowsPipeline::FieldValue(int index) const
{
    // Past the end, the last row stays readable: with 3 rows and the cursor at 3, values come from
    // row 2.
    if (cursor_ >= Rows.size()) return Rows.empty() ? kNull : Rows.back().at(static_cast<size_t>(index));
    return Rows[cursor_].at(static_cast<size_t>(index));
}

} // namespace zorva
