#pragma once

#include "store/json_column.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace korvel::store {

using nlohmann::json;

// `Configuration` is json where rules read a unit's configurations, and StoredJson where a list
// only passes them on: parsing four columns of every row was a large share of a page's cost.
template <class Configuration> struct BusinessUnitOf {
    std::string aggregate_id;
    std::string tenant_id;
    std::string name;
    std::string ident;
    std::optional<std::string> vat_id;
    std::string integration_type;
    std::optional<std::string> inbox_email;
    bool read_inbox = true;
    bool extract_line_items = false;
    Configuration import_configuration;
    Configuration export_configuration;
    Configuration processing_configuration;
    Configuration notification_configuration;
    bool active = true;
    std::string created_at;
    std::string updated_at;
};

using BusinessUnit = BusinessUnitOf<json>;
using ListedUnit = BusinessUnitOf<StoredJson>;

} // namespace korvel::store
