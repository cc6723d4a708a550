/*
 * Stores each parameter's value together with its bind type and a flag telling that it was set.
 * The query rebuilds the list from its text, and refuses to run while a parameter is unset.
 */
#include "platform/db/Params.h"

#include "platform/core/Exceptions.h"

namespace zorva {

void Param::SetValue(const Value& v)
{
    value_ = v;
    switch (v.Kind()) {
    case ValueKind::Integer:
        type_ = BindType::Integer;
        break;
    case ValueKind::Float:
        type_ = BindType::Float;
        break;
    case ValueKind::DateTime:
        type_ = BindType::DateTime;
        break;
    case ValueKind::Text:
        type_ = BindType::String;
        break;
    case ValueKind::Blob:
        type_ = BindType::Blob;
        break;
    // A null has no type of its own, so the earlier one stays: after SetAsInteger(5), a null still
    // binds as Integer.
    case ValueKind::Null:
        break;
    }
    bound_ = true;
}

void Param::SetAsString(std::string v)
{
    value_ = Value(std::move(v));
    type_ = BindType::String;
    bound_ = true;
}

void Param::SetAsInteger(std::int64_t v)
{
    value_ = Value(v);
    type_ = BindType::Integer;
    bound_ = true;
}

void Param::SetAsFloat(double v)
{
    value_ = Value(v);
    type_ = BindType::Float;
    bound_ = true;
}

void Param::SetAsDate(DateTime v)
{
    // Drops the time of day and binds as Date, whereas SetValue with the same DateTime keeps the
    // time and binds as DateTime.
    value_ = Value(v.DatePart());
    type_ = BindType::Date;
    bound_ = true;
}

void Param::SetAsDateTime(DateTime v)
{
    value_ = Value(v);
    type_ = BindType::DateTime;
    bound_ = true;
}

void Param::SetAsBlob(Bytes v)
{
    value_ = Value::FromBytes(std::move(v));
    type_ = BindType::Blob;
    bound_ = true;
}

void Param::Clear()
{
    value_ = Value();
    // Marks a deliberate null, which passes the query's check for missing values.
    bound_ = true;
}

Param* Params::FindParam(std::string_view name) const
{
    for (const auto& p : items_)
        if (SameText(p->Name(), name)) return p.get();
    return nullptr;
}

Param& Params::ParamByName(std::string_view name) const
{
    Param* p = FindParam(name);
    if (!p) throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
    return *p;
}

void Params::Rebuild(const std::vector<std::string>& names)
{
    std::vector<std::unique_ptr<Param>> next;
    next.reserve(names.size());
    for (const auto& name : names) {
        std::unique_ptr<Param> kept;
        for (auto& p : items_)
            if (p && SameText(p->Name(), name)) kept = std::move(p);
        // Kept entries are moved, not copied, so pointers to them stay valid. Going from A, B to
        // B, C keeps B with its value, adds C unset and destroys A.
        next.push_back(kept ? std::move(kept) : std::make_unique<Param>(name));
    }
    items_ = std::move(next);
}

} // namespace zorva
