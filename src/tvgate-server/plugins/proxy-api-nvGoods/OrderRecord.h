#pragma once

#include <string>

#include "Call.h"
#include "Report.h"

namespace tvgate::plug::nvgoods {

/// The log lines of a recording, as formats of {station}, {order} (the order part), {order_id}, {id}, the order's
/// {state} and {reason}, the history entry's {entry_state} and {entry_reason}, and the database's {error}.
/// In the last two lines the entry is the one that the database gave back.
struct RecordLines {
    const char* saving;
    const char* updating;
    const char* adding;
    const char* failed;
    const char* added = "Запись истории выполнения заказа - [OK] : {order} Статус : '{entry_state}' : '{entry_reason}'";
};

/// What a station's report changes: the order, and one entry of its history.
struct OrderRecord {
    Json main = Json::object();
    Json history = Json::object();
    Json data{};                         ///< The application's request, if there was one.
    Json report{};                       ///< The station's.
    bool report_goes_with_order = true;  ///< It always goes into the history.

    /// What every report gives: the ids of the call's order, its service, the client, the time and the shift.
    static OrderRecord of(const Call& call, const Report& report, const Times& times, const std::string& id_tvon,
                          const std::string& client_id);
    /// The same for the answer to a request of the application. The ids in it become the call's.
    static OrderRecord of_answer(Call& call, const Report& answer, const Times& times, const std::string& id_tvon,
                                 const std::string& client_id, Json request);

    /// Sets a member of both blocks, unless the text is empty.
    void set(const char* in_main, const char* in_history, const std::string& text);

    /// The caller has its answer by now, so a failure is only logged.
    void store(Call& call, const RecordLines& lines) const;
};

}  // namespace tvgate::plug::nvgoods
