#include "OrderRecord.h"

namespace tvgate::plug::nvgoods {
namespace {

using common::log::Level;
using namespace common::_js;

std::string without_nul(std::string text) {
    std::erase(text, '\0');
    return text;
}

/// PostgreSQL refuses a NUL in JSON. The station has acted already, and one in a comment must not cost the record.
Json storable(const Json& value) {
    if (value.is_string()) {
        return without_nul(value.get<std::string>());
    }
    if (!value.is_structured()) {
        return value;
    }
    Json copy(value.type());
    for (const auto& item : value.items()) {
        if (value.is_array()) {
            copy.push_back(storable(item.value()));
        } else {
            copy[without_nul(item.key())] = storable(item.value());
        }
    }
    return copy;
}

}  // namespace

OrderRecord OrderRecord::of(const Call& call, const Report& report, const Times& times, const std::string& id_tvon,
                            const std::string& client_id) {
    OrderRecord record{.report = report.body};
    record.set("id", "Id", call.system_id);
    record.set("orderid", "order_Id", call.order_id);
    record.set("id_tvon", "id_tvon", id_tvon);
    record.set("StationDateEnd", "StationDate", times.date);
    record.set("shift", "smena_num", report.text("smena_num"));
    set_unless_empty(record.history, "TimeUTC", times.time_utc);
    set_unless_empty(record.history, "client_Id", report.text("client_Id", client_id));
    return record;
}

OrderRecord OrderRecord::of_answer(Call& call, const Report& answer, const Times& times, const std::string& id_tvon,
                                   const std::string& client_id, Json request) {
    // The answer is about the order that was asked for, whichever it names: that could be another partner's.
    if (call.system_id.empty()) {
        call.system_id = answer.text("Id");
    }
    call.order_id = answer.text("order_Id", call.order_id);
    auto record = of(call, answer, times, id_tvon, client_id);
    record.data = std::move(request);
    record.main["station_confirmed"] = 1;
    if (const auto number = answer.integer("extended_order_id")) {
        record.main["trannum"] = record.history["trannum"] = *number;
    }
    return record;
}

void OrderRecord::set(const char* in_main, const char* in_history, const std::string& text) {
    set_unless_empty(main, in_main, text);
    set_unless_empty(history, in_history, text);
}

void OrderRecord::store(Call& call, const RecordLines& lines) const {
    const auto log_line = [&](Level level, const char* format, const Json& entry, const std::string& error = {}) {
        call.log.write(
            level, "{}{}",
            fmt::format(fmt::runtime(format), fmt::arg("station", call.station_id),
                        fmt::arg("order", call.order_part()), fmt::arg("order_id", call.order_id),
                        fmt::arg("id", call.system_id), fmt::arg("state", _json_str_value(main, "StationStatus")),
                        fmt::arg("reason", _json_str_value(main, "Reason")),
                        fmt::arg("entry_state", _json_str_value(entry, "StationStatusName")),
                        fmt::arg("entry_reason", _json_str_value(entry, "reason")), fmt::arg("error", error)),
            call.tag());
    };
    log_line(Level::info, lines.saving, history);

    log_line(Level::info, lines.updating, history);
    const auto repl = storable(report);
    call.log.debug("ORDERS UPDATE DATA :MAIN BLOCK: '{}'REPL BLOCK: '{}'{}", main,
                   report_goes_with_order ? dump(repl) : "", call.tag());
    Json order;
    // The history keeps the report even when the order does not take it.
    call.db.runOrderUpdate(storable(main), report_goes_with_order ? data::Value(repl) : data::Value(nullptr), order);
    call.log.debug("ORDERS UPDATE DATA RESULT:'{}'{}", order, call.tag());

    log_line(Level::info, lines.adding, history);
    const data::Query add{"SELECT set_order_history($1::json, $2::json, $3::json)", storable(history), storable(data),
                          repl};
    call.log.debug("HISTORY SAVED DATA :SQL QRY : {{ {} ){}", add.for_log(), call.tag());
    try {
        const auto entry = query_json(call.db, add).value;
        call.log.debug("HISTORY SAVED DATA RESULT :'{}'{}", entry, call.tag());
        log_line(Level::info, lines.added, entry);
    } catch (const Refusal& failure) {
        log_line(Level::error, lines.failed, {}, failure.what());
    }
}

}  // namespace tvgate::plug::nvgoods
