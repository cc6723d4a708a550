// The parameters of a query: one entry per distinct name of its text, found by name without
// regard to case. A parameter remembers how its value was set (string, integer, float, date,
// date-time), which is how the driver binds it.
#pragma once

#include "platform/core/Value.h"
#include "platform/db/Driver.h"

#include <memory>
#include <string>
#include <vector>

namespace zorva {

class Param {
public:
    explicit Param(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    BindType DataType() const { return type_; }
    bool Bound() const { return bound_; }
    bool IsNull() const { return value_.IsNull(); }
    const Value& GetValue() const { return value_; }

    void SetValue(const Value& v);
    void SetAsString(std::string v);
    void SetAsInteger(std::int64_t v);
    void SetAsFloat(double v);
    void SetAsDate(DateTime v);
    void SetAsDateTime(DateTime v);
    void SetAsBlob(Bytes v);
    // Null, still counting as bound.
    void Clear();

    std::string AsString() const { return value_.AsString(); }
    std::int64_t AsInteger() const { return value_.AsInteger(); }
    double AsFloat() const { return value_.AsFloat(); }
    DateTime AsDateTime() const { return value_.AsDateTime(); }

private:
    std::string name_;
    Value value_;
    BindType type_ = BindType::Auto;
    bool bound_ = false;
};

class Params {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    Param& operator[](int i) { return *items_.at(static_cast<size_t>(i)); }
    const Param& operator[](int i) const { return *items_.at(static_cast<size_t>(i)); }
    Param* FindParam(std::string_view name) const;
    // EDatabaseError "Parameter 'X' not found".
    Param& ParamByName(std::string_view name) const;
    // Replaces the list by these names, keeping the values of names that stay.
    void Rebuild(const std::vector<std::string>& names);

private:
    std::vector<std::unique_ptr<Param>> items_;
};

} // namespace zorva
