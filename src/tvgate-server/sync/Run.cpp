#include "tvgate-server/sync/Run.h"

#include "common/exceptions.h"
#include "tvgate-server/sync/staging.h"

namespace tvgate::importing {
namespace {

using common::Json;
using common::except::Exception;
using common::except::ExceptionHTTP;
using common::except::require;
using namespace common::_js;

constexpr auto kEndedAtStep = "Завершение процесса синхронизации. [Шаг {}]";

}  // namespace

Json first_of(const Json& value) {
    return value.is_array() && !value.empty() ? value.front() : value;
}

Run::Run(const Import& kind, data::DataControlInterface& gateway, const common::log::Channel& log, Json record)
    : kind_(kind),
      gateway_(gateway),
      log_(log),
      record_(std::move(record)),
      root_(_json_str_value(record_, "root")),
      sync_date_(_json_str_value(record_, "time")) {}

Run::~Run() {
    central_.reset();
    if (!written_back_) {
        write_back(Outcome::Failed);
    }
}

void Run::carry_out(const Filters& filters) {
    int step = 1;
    Json rows;
    try {
        clear();
        step = 2;
        rows = fetch(filters);
    } catch (const ExceptionHTTP& failure) {
        log_.error("{} [Err : {}]", failure.what(), failure.response_code());
        log_.error("{}Прерывание выполнения процесса синхронизации", step == 2 ? "Шаг 2: " : "");
        log_.info(kEndedAtStep, step);
        return;
    }
    if (const int loaded = stage(rows); loaded > 0) {
        finish(apply(), loaded);
    }
}

void Run::clear() {
    log_.info("Шаг 1: Запуск очистки временных таблиц");
    require(_clear_temp_data(gateway_, kind_, root_, sync_date_) != 500, 500, "Ошибка работы с БД");
    log_.info("Шаг 1: Выполнена очистка временных таблиц");
}

Json Run::fetch(const Filters& filters) {
    log_.info("Шаг 2: Получение данных {} из БД ЗТР", kind_.texts.fetched);
    data::Query query{kind_.central_query, root_, sync_date_};
    if (kind_.takes_filters) {
        query.values.insert(query.values.end(),
                            {filters.proprietors, filters.operators, filters.owners, filters.stations});
    }
    Json rows;
    const auto count = select(central_.value().db(), query, rows);
    central_.reset();
    common::_js::remember_addresses(rows);  // The link addresses that the stations will be called at.
    require(count.has_value(), 500, "Ошибка получения данных из БД ЗТР");
    require(count > 0, 404, "Отсутствуют данные для синхронизации в БД ЗТР");
    require(!rows.is_null(), 404, "Не удалось загрузить данные из БД ЗТР");
    if (rows.is_object()) {
        return Json::array({rows});
    }
    return rows;
}

int Run::stage(const Json& rows) {
    log_.info("Шаг 3: Загрузка данных во временные таблицы");
    const int loaded = _load_temp_data(gateway_, kind_, rows, log_);
    if (loaded == 0) {
        log_.warning("Шаг 3: Не удалось загрузить данные");
        log_.info(kEndedAtStep, 3);
    } else {
        log_.info("Шаг 3 : Загружено {} / {} записей.", loaded, rows.size());
    }
    return loaded;
}

std::optional<Run::Outcome> Run::apply() {
    log_.info("Шаг 4 : Запуск процедуры обновления {}", kind_.texts.applied);
    Json value;
    const auto call = fmt::format("SELECT {}($1, $2::timestamp without time zone)", kind_.procedure);
    const auto count = select(gateway_, {call, root_, sync_date_}, value);
    if (count == 0 || value.is_null()) {
        log_.warning("Шаг 4: Не удалось выполнить процедуру:{}", count == 0
                                                                     ? "Отсутствует результата процедуры синхронизации"
                                                                     : "Ошибка выполнения процедуры синхронизации");
        log_.info(kEndedAtStep, 4);
        return std::nullopt;
    }
    const auto result = first_of(value);
    const int err = _json_int_value(result, "err", -1);
    auto outcome = Outcome::Unclear;
    if (err == 0 || err == 1) {
        outcome = err == 0 ? Outcome::Succeeded : Outcome::Failed;
    }
    log_result(result, outcome);
    return outcome;
}

void Run::finish(std::optional<Outcome> reported, int loaded) {
    const auto log_end = [&] {
        log_.info("Завершение процесса синхронизации {} для узла '{}' ({} recs)", kind_.texts.subject, root_, loaded);
    };
    log_end();
    log_.info("Фиксация статуса исполнения");
    write_back(reported.value_or(Outcome::Failed));
    // Without a plain yes or no from the procedure, the rows stay for someone to look at.
    if (reported && reported != Outcome::Unclear) {
        log_.info("Зачистка временной таблицы с данными {} для узла '{}'", kind_.texts.subject, root_);
        _clear_temp_data(gateway_, kind_, root_, sync_date_);
    }
    log_end();
}

std::optional<int> Run::select(data::DataControlInterface& db, const data::Query& query, Json& value) const {
    try {
        int result_status = 0;
        return db.runQueryJson(query, value, result_status);
    } catch (const Exception& failure) {
        log_.error("{}", failure.what());
        return std::nullopt;
    }
}

void Run::log_result(const Json& result, Outcome outcome) const {
    const auto count = [&](const char* name) { return _json_int_value(result, name, -1); };
    log_.info("Шаг 4: Результат выполнения процедуры : {}", _json_str_value(result, "msg"));
    log_.info("       Статус выполнения  : {} время выполнения{:.6f} сек.",
              outcome == Outcome::Succeeded ? "OK" : "ERROR", _json_dbl_value(result, "runtime", -1));
    log_.info("{}{}", kind_.texts.count_label, count("azs"));
    log_.info("               Обработано : Всего {}; Новых {}; Обновлено {}; Ошибки {}", count("summary"), count("ins"),
              count("upd"), count("bad"));
}

void Run::write_back(Outcome outcome) noexcept {
    written_back_ = true;
    try {
        record_["status"] = static_cast<int>(outcome);
        Json unused;
        int result_status = 0;
        gateway_.runQuery({"SELECT set_syncstatus($1::json)", record_}, unused, result_status);
    } catch (...) {
        log_.error("{}", common::except::current_text());
    }
}

}  // namespace tvgate::importing
